// The C++ run-time's own list of what to do when a thread ends (the one that thread_local
// destructors use), given an object of ours on the heap rather than thread-local storage.
#include <cxxabi.h>

#include <new>

#include "qirra/thread_owned.h"

extern "C" void* __dso_handle;  // this library's, so that it stays loaded until then

namespace qirra::detail {
namespace {

struct Exit {
  void (*destroy)(void*);
  void* object;

  // What the run-time calls, with the calling convention of a destructor (thiscall on 32-bit
  // Windows, which GCC names an attribute for class methods only: the run-time's own
  // declaration asks for it on a plain function).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
  static void _GLIBCXX_CDTOR_CALLABI Run(void* exit) {
    auto* owned = static_cast<Exit*>(exit);
    owned->destroy(owned->object);
    delete owned;
  }
#pragma GCC diagnostic pop
};

}  // namespace

bool DestroyAtThreadExit(void (*destroy)(void*), void* object) noexcept {
  auto* exit = new (std::nothrow) Exit{destroy, object};
  if (exit == nullptr) return false;
  if (abi::__cxa_thread_atexit(&Exit::Run, exit, &__dso_handle) != 0) {
    delete exit;
    return false;
  }
  return true;
}

}  // namespace qirra::detail
