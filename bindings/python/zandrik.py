"""Zandrik's C interface (zandrik_c.h) for Python hosts, through ctypes.

    import zandrik
    z = zandrik.Library()                 # libzandrik_c.so.1 / ZandrikC.dll, or a path
    z.register("/opt/app")                # True; False under kind 3 (nothing written)
    z.check(7, "REPORT", "7")             # True allowed, False refused
    with z.checker(7) as c:               # create, bind to user 7, free at the end
        c.check("REPORT", 7)

Texts are str (passed as UTF-8; the library converts them to code page 936), or bytes, which
are passed as code page 936 (the interface's A forms). Whenever the library cannot tell (no
setup, data source unreachable, table missing, a text that code page 936 cannot hold, ...),
ZandrikError is raised with the library's code and its one-line reason; `reason()` tells why
the calling thread's last check refused. A checker belongs to one thread at a time.
"""

import ctypes
import os
import sys

ALLOWED = 1
REFUSED = 0

# The negative codes of zandrik_c.h.
E_ARGUMENT = -1
E_TEXT = -2
E_NO_SETUP = -3
E_UNKNOWN_SOURCE = -4
E_UNREACHABLE = -5
E_LOGIN = -6
E_NO_TABLE = -7
E_NO_DIRECTORY = -8
E_CATALOGUE = -9
E_WRITE = -10
E_MEMORY = -11
E_NOT_BOUND = -12
E_INTERNAL = -13


class ZandrikError(Exception):
    """The library could not tell: `code` is a negative code of zandrik_c.h."""

    def __init__(self, code, reason):
        super().__init__(f"{reason} (code {code})")
        self.code = code
        self.reason = reason


def _default_name():
    return "ZandrikC.dll" if sys.platform == "win32" else "libzandrik_c.so.1"


class Library:
    """The loaded C interface. `path`: the library file; by default $ZANDRIK_C_LIBRARY, else the
    system's search for libzandrik_c.so.1 (ZandrikC.dll on Windows)."""

    def __init__(self, path=None):
        path = path or os.environ.get("ZANDRIK_C_LIBRARY") or _default_name()
        # __cdecl on Windows: CDLL, not WinDLL.
        self._lib = lib = ctypes.CDLL(path)
        i32, text, handle = ctypes.c_int32, ctypes.c_char_p, ctypes.c_void_p
        for name, args, result in [
            ("zandrik_register", [text], i32),
            ("zandrik_registerA", [text], i32),
            ("zandrik_check", [i32, text, text], i32),
            ("zandrik_checkA", [i32, text, text], i32),
            ("zandrik_checker_create", [], handle),
            ("zandrik_checker_bind", [handle, i32], i32),
            ("zandrik_checker_check", [handle, text, i32], i32),
            ("zandrik_checker_checkA", [handle, text, i32], i32),
            ("zandrik_checker_free", [handle], None),
            ("zandrik_last_failure", [], i32),
            ("zandrik_last_failure_reason", [], text),
        ]:
            function = getattr(lib, name)
            function.argtypes = args
            function.restype = result

    def reason(self):
        """Why the calling thread's last call failed or refused ("" when no reason is known)."""
        return self._lib.zandrik_last_failure_reason().decode("utf-8", "replace")

    def _told(self, answer):
        if answer < 0:
            raise ZandrikError(answer, self.reason())
        return answer

    def _pick(self, name, *texts):
        """The function for `texts`: the UTF-8 form for str, the A form for bytes."""
        if all(isinstance(t, bytes) for t in texts):
            return getattr(self._lib, name + "A"), list(texts)
        if all(isinstance(t, str) for t in texts):
            return getattr(self._lib, name), [t.encode("utf-8", "surrogatepass") for t in texts]
        raise TypeError("texts must be all str or all bytes")

    def register(self, app_dir):
        """Registers APP_DIR/XMLS/FUN_LIST.XML: True when registered, False under kind 3."""
        if isinstance(app_dir, os.PathLike):
            app_dir = os.fspath(app_dir)
        function, (folder,) = self._pick("zandrik_register", app_dir)
        return self._told(function(folder)) == 1

    def check(self, user_id, plugin, menu_id):
        """The one-shot check: True allowed, False refused."""
        function, (plugin, menu_id) = self._pick("zandrik_check", plugin, menu_id)
        return self._told(function(user_id, plugin, menu_id)) == ALLOWED

    def checker(self, user_id):
        """A checker bound to `user_id`, freed when the `with` block ends (or by close())."""
        return Checker(self, user_id)


class Checker:
    """The permission cache object: bound to one user, many checks."""

    def __init__(self, library, user_id):
        self._library = library
        lib = library._lib
        self._handle = lib.zandrik_checker_create()
        if not self._handle:
            raise ZandrikError(lib.zandrik_last_failure(), library.reason())
        try:
            # 1: the user has groups; 0: none (every check refuses).
            self.has_groups = library._told(lib.zandrik_checker_bind(self._handle, user_id)) == 1
        except ZandrikError:
            self.close()
            raise

    def check(self, plugin, menu_id):
        if not self._handle:
            raise ValueError("the checker is closed")
        function, (plugin,) = self._library._pick("zandrik_checker_check", plugin)
        return self._library._told(function(self._handle, plugin, menu_id)) == ALLOWED

    def close(self):
        if self._handle:
            self._library._lib.zandrik_checker_free(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()
