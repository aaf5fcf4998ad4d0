// How the XML operations fail. Internal to qirra_xml.
//
// The operations report failures as _com_error. A failed allocation anywhere below them
// (a wrapper object, a CString, a std::string) becomes E_OUTOFMEMORY; nothing else is caught.
#pragma once

#include <new>
#include <utility>

#include "qirra/comerror.h"
#include "qirra/types.h"

namespace qirra::xml {

[[noreturn]] inline void Raise(HRESULT hr) { throw _com_error(hr); }

template <class Body>
auto RaisingOutOfMemory(Body&& body) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    Raise(E_OUTOFMEMORY);
  }
}

// `new` that raises E_OUTOFMEMORY instead of throwing std::bad_alloc.
template <class T, class... Args>
T* New(Args&&... args) {
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (object == nullptr) Raise(E_OUTOFMEMORY);
  return object;
}

}  // namespace qirra::xml
