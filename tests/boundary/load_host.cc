// A host that loads libzandrik, optionally makes one call, unloads it, and prints every file
// opened in between through the C library, one path a line.
//
//   zandrik_load_host LIBRARY load   dlopen, dlclose
//   zandrik_load_host LIBRARY call   dlopen, _ZandrikInitGruObj(), dlclose
//   zandrik_load_host LIBRARY unload the same, the handle deleted, then prints "log left"
//                                    when perm.db-wal (in the current folder) is still there
//                                    after the unload, "log gone" when it is not
//
// The open functions below are this executable's own, exported (ENABLE_EXPORTS), so they come
// first in symbol lookup and every library in the process, the loaded one and its platform
// libraries, calls them; they note the path and go on to the next definition. Exit status: 0
// done, 2 bad usage, 3 the library could not be loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

class CGroupUserObj;

namespace {

constexpr int kMaxPaths = 64;
constexpr int kMaxPath = 4096;

bool recording = false;
int pathCount = 0;
char paths[kMaxPaths][kMaxPath];

void Note(const char* path) {
  if (!recording) return;
  if (pathCount < kMaxPaths) {
    std::snprintf(paths[pathCount], kMaxPath, "%s", path == nullptr ? "(null)" : path);
  }
  ++pathCount;
}

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

// Each forwards the mode only when the flags say that one was passed.
#define ZANDRIK_OPEN_AT_PATH(name, ...)                   \
  extern "C" int name(const char* path, int flags, ...) { \
    Note(path);                                           \
    using Real = int (*)(const char*, int, ...);          \
    static Real real = Next<Real>(#name);                 \
    if (!TakesMode(flags)) return real(path, flags);      \
    va_list args;                                         \
    va_start(args, flags);                                \
    mode_t mode = va_arg(args, mode_t);                   \
    va_end(args);                                         \
    return real(path, flags, mode);                       \
  }
ZANDRIK_OPEN_AT_PATH(open)
ZANDRIK_OPEN_AT_PATH(open64)

#define ZANDRIK_OPEN_AT_DIR(name)                                  \
  extern "C" int name(int dir, const char* path, int flags, ...) { \
    Note(path);                                                    \
    using Real = int (*)(int, const char*, int, ...);              \
    static Real real = Next<Real>(#name);                          \
    if (!TakesMode(flags)) return real(dir, path, flags);          \
    va_list args;                                                  \
    va_start(args, flags);                                         \
    mode_t mode = va_arg(args, mode_t);                            \
    va_end(args);                                                  \
    return real(dir, path, flags, mode);                           \
  }
ZANDRIK_OPEN_AT_DIR(openat)
ZANDRIK_OPEN_AT_DIR(openat64)

#define ZANDRIK_FOPEN(name)                                   \
  extern "C" FILE* name(const char* path, const char* mode) { \
    Note(path);                                               \
    using Real = FILE* (*)(const char*, const char*);         \
    static Real real = Next<Real>(#name);                     \
    return real(path, mode);                                  \
  }
ZANDRIK_FOPEN(fopen)
ZANDRIK_FOPEN(fopen64)

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "load") != 0 && std::strcmp(argv[2], "call") != 0 &&
                    std::strcmp(argv[2], "unload") != 0)) {
    std::fprintf(stderr, "usage: %s LIBRARY load|call|unload\n", argv[0]);
    return 2;
  }
  bool unload = std::strcmp(argv[2], "unload") == 0;
  bool call = unload || std::strcmp(argv[2], "call") == 0;

  recording = true;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr && call) {
    using InitGruObj = CGroupUserObj* (*)();
    auto initGruObj = reinterpret_cast<InitGruObj>(dlsym(library, "_Z18_ZandrikInitGruObjv"));
    // The settings name a data source that the registry does not know: no handle comes back.
    // For unload they name one that it knows: the handle's binding opens a connection.
    CGroupUserObj* handle = initGruObj != nullptr ? initGruObj() : nullptr;
    using DeleteGroupUserObj = void (*)(CGroupUserObj*);
    auto deleteHandle = reinterpret_cast<DeleteGroupUserObj>(
        dlsym(library, "_Z21_wkDeleteGroupUserObjP13CGroupUserObj"));
    if (handle != nullptr && deleteHandle != nullptr) deleteHandle(handle);
  }
  if (library != nullptr) dlclose(library);
  recording = false;
  if (unload && library != nullptr) {
    std::printf("%s\n", access("perm.db-wal", F_OK) == 0 ? "log left" : "log gone");
    return 0;
  }

  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 3;
  }
  for (int i = 0; i < pathCount && i < kMaxPaths; ++i) std::printf("%s\n", paths[i]);
  if (pathCount > kMaxPaths) std::printf("(%d more)\n", pathCount - kMaxPaths);
  return 0;
}
