/* zandrik_c.h: the C interface of Zandrik (libzandrik_c.so, ZandrikC.dll), for hosts of any
 * compiler or language: C and C++ (MSVC, MFC and ATL programs too), .NET, Delphi, Python.
 *
 * Plain C99. No C++ type and no exception crosses it; it includes nothing but <stdint.h>, so it
 * compiles beside MFC's CString, <comdef.h>'s _com_error and <windows.h>. On Windows every
 * function is __cdecl. zandrik.h and its nine functions are the other interface, for MinGW g++
 * hosts only; the two libraries share the rules, not their state.
 *
 * Texts: the functions without a suffix take UTF-8, converted to code page 936 inside (the
 * encoding of the catalogue's keys, the settings and the permission table); text that code
 * page 936 cannot hold, or that is no valid UTF-8, is a failure (ZANDRIK_E_TEXT) with its
 * reason, never a silent refusal. The same calls with an `A` suffix take code page 936 bytes
 * for hosts that already hold them. Every text is NUL-terminated.
 *
 * Answers of the checks and the binding: ZANDRIK_ALLOWED (1) or ZANDRIK_REFUSED (0) when the
 * answer could be told, a negative ZANDRIK_E_* code when it could not (no setup, data source
 * unreachable, table missing, ...), so that a host can tell a refusal from a broken setup.
 *
 * The calling thread's last failure: after every call of this interface (except
 * zandrik_last_failure and zandrik_last_failure_reason), zandrik_last_failure() gives the
 * call's negative code or 0 when it could answer, and zandrik_last_failure_reason() one line of
 * UTF-8 saying why it failed or, after a refusal, why it refused (empty when no reason is
 * known). The reason never holds a password or a secret.
 *
 * Setup: as for the nine functions, the data-source name is read from qirraconfig.ini (in
 * $QIRRA_CONFIG_DIR, else the current directory) by each call that needs it. Set
 * ZANDRIK_LOG=stderr or ZANDRIK_LOG=<file> (appended) to have every failure cause written as
 * one line; it is read once per process and off by default.
 *
 * Threads: every function may be called from many threads at once. A checker belongs to one
 * thread at a time: any number of threads may each use their own checker, and a checker may
 * move between threads, but one checker must not be used by two threads at once. The last
 * failure belongs to the calling thread.
 */
#ifndef ZANDRIK_C_H
#define ZANDRIK_C_H

#include <stdint.h>

#if defined(_WIN32)
#define ZANDRIK_C_CALL __cdecl
#if defined(ZANDRIK_C_BUILDING)
#define ZANDRIK_C_API /* exported by ZandrikC.def */
#else
#define ZANDRIK_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZANDRIK_C_CALL
#define ZANDRIK_C_API __attribute__((visibility("default")))
#else
#define ZANDRIK_C_CALL
#define ZANDRIK_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Answers. */
#define ZANDRIK_ALLOWED 1
#define ZANDRIK_REFUSED 0

/* Why a call could not answer (negative). */
#define ZANDRIK_E_ARGUMENT (-1) /* a null text or checker */
#define ZANDRIK_E_TEXT (-2)     /* a text that is no UTF-8 or that code page 936 cannot hold */
#define ZANDRIK_E_NO_SETUP (-3) /* qirraconfig.ini missing, or it names no data source */
#define ZANDRIK_E_UNKNOWN_SOURCE (-4) /* the named data source is not in datasources.ini (kind 0) \
                                       */
#define ZANDRIK_E_UNREACHABLE (-5)  /* the database cannot be opened or the server does not answer \
                                     */
#define ZANDRIK_E_LOGIN (-6)        /* the server refused the data source's login */
#define ZANDRIK_E_NO_TABLE (-7)     /* the table FUN_PERMISSIONS is missing */
#define ZANDRIK_E_NO_DIRECTORY (-8) /* the group directory does not answer (tables missing, ...) \
                                     */
#define ZANDRIK_E_CATALOGUE (-9)    /* the catalogue is missing or unreadable */
#define ZANDRIK_E_WRITE (-10)       /* a write of the registration failed; a rerun completes it */
#define ZANDRIK_E_MEMORY (-11)      /* no memory could be had */
#define ZANDRIK_E_NOT_BOUND (-12)   /* a checker that no zandrik_checker_bind has bound */
#define ZANDRIK_E_INTERNAL (-13)    /* anything else that went wrong inside */

/* The permission cache object. */
typedef struct zandrik_checker zandrik_checker;

/* Registers the catalogue XMLS/FUN_LIST.XML of the application folder `app_dir` (a path, with
 * or without a trailing separator) as the nine functions' _ZandrikInit does for the host's own
 * folder: 1 when every entry is registered; 0 when the data source does not enforce
 * permissions (kind 3), so nothing is written; negative when the run could not start or stopped
 * at a failed write (what was written stays; a rerun completes it). */
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_register(const char* app_dir);
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_registerA(const char* app_dir);

/* The one-shot check: whether user `user_id` may use menu entry `menu_id` (its ID text) of
 * plug-in `plugin` (compared without regard to case). 1, 0 or negative. Under a data source of
 * kind 3 every check answers 1. */
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_check(int32_t user_id, const char* plugin,
                                                   const char* menu_id);
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_checkA(int32_t user_id, const char* plugin,
                                                    const char* menu_id);

/* A new checker, or null when none can be had (see zandrik_last_failure). It keeps the
 * data-source name that it read when it was made. Free it with zandrik_checker_free. */
ZANDRIK_C_API zandrik_checker* ZANDRIK_C_CALL zandrik_checker_create(void);
/* Binds the checker to `user_id` and loads the user's groups: 1 when the user has groups, 0
 * when the user has none (every check then refuses), negative when they could not be read
 * (every check then answers that code until the checker is bound again). */
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_checker_bind(zandrik_checker* checker,
                                                          int32_t user_id);
/* Whether the bound user may use menu entry `menu_id` of plug-in `plugin`: 1, 0 or negative. */
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_checker_check(zandrik_checker* checker,
                                                           const char* plugin, int32_t menu_id);
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_checker_checkA(zandrik_checker* checker,
                                                            const char* plugin, int32_t menu_id);
/* Releases the checker and everything it holds; does nothing for null. */
ZANDRIK_C_API void ZANDRIK_C_CALL zandrik_checker_free(zandrik_checker* checker);

/* The calling thread's last call: its negative code, or 0 when it answered. */
ZANDRIK_C_API int32_t ZANDRIK_C_CALL zandrik_last_failure(void);
/* Why (UTF-8, one line, "" when no reason is known); valid until the thread's next call. */
ZANDRIK_C_API const char* ZANDRIK_C_CALL zandrik_last_failure_reason(void);

#ifdef __cplusplus
}
#endif

#endif /* ZANDRIK_C_H */
