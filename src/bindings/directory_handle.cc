/*
 * Keeps one owner per directory handle: moves, Reset and Release all swap the member to null as
 * they take the handle out, so a later destructor finds nothing to delete twice.
 */
#include "bindings/directory_handle.h"

#include <utility>

#include "qirra/wk.h"

namespace zandrik {

DirectoryHandle DirectoryHandle::Create() { return DirectoryHandle(_wkCreateGroupUserObj()); }

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  // Without this test, a self-move would delete the very handle it should keep.
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DirectoryHandle::~DirectoryHandle() { Reset(); }

void DirectoryHandle::Reset() noexcept {
  if (CGroupUserObj* handle = std::exchange(handle_, nullptr)) _wkDeleteGroupUserObj(handle);
}

CGroupUserObj* DirectoryHandle::Release() noexcept { return std::exchange(handle_, nullptr); }

}  // namespace zandrik
