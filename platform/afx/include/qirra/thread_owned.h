// One object for each thread that asks for it, made at the thread's first use and destroyed
// when the thread ends: what a thread_local object with a destructor is meant to be, and to be
// used instead of one in every platform library.
//
// A thread_local object with a destructor is not safe with MinGW's GCC (before GCC 16): its
// emulated thread-local storage frees a thread's variables at the thread's end *before* their
// destructors run, so each destructor reads freed memory that another thread may already have
// reused (a pointer read from someone's string bytes, then a page fault or a corrupted heap).
// Here the thread_local variable is only a pointer, which needs no destructor, and the object
// lives on the heap until its own destructor has run.
//
// ThreadOwned<T, Tag>() gives the calling thread's T, value-initialised at the first call; Tag
// tells apart the uses of one T (any type, usually a local struct). T's destructor runs on the
// ending thread and must not use other thread-owned objects (they may be gone already). The
// first call on a thread throws std::bad_alloc when memory runs out, and then made nothing.
// ThreadOwnedIfMade<T, Tag>() gives the calling thread's T only if it was made already, else
// null, and never throws.
#pragma once

#include <memory>
#include <new>

#include "qirra/types.h"

namespace qirra {

namespace detail {
// Has `destroy(object)` run when the calling thread ends; false when memory ran out.
QIRRA_AFX_API bool DestroyAtThreadExit(void (*destroy)(void*), void* object) noexcept;

template <typename T, typename Tag>
struct ThreadOwnedSlot {
  static thread_local T* object;
};
template <typename T, typename Tag>
thread_local T* ThreadOwnedSlot<T, Tag>::object = nullptr;
}  // namespace detail

template <typename T, typename Tag = T>
T& ThreadOwned() {
  T*& object = detail::ThreadOwnedSlot<T, Tag>::object;
  if (object == nullptr) {
    auto made = std::make_unique<T>();
    if (!detail::DestroyAtThreadExit([](void* p) { delete static_cast<T*>(p); }, made.get()))
      throw std::bad_alloc();
    object = made.release();
  }
  return *object;
}

template <typename T, typename Tag = T>
T* ThreadOwnedIfMade() noexcept {
  return detail::ThreadOwnedSlot<T, Tag>::object;
}

}  // namespace qirra
