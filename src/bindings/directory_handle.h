// Owner of one directory handle (CGroupUserObj*) of the group directory library.
//
// A DirectoryHandle deletes the handle it holds with _wkDeleteGroupUserObj exactly once, by
// Reset() or else by its destructor, exceptions included, unless Release() hands it to a
// caller, who then owns it. Null is never deleted (the directory would do nothing with it).
// The calls on a handle, owned or borrowed, are in directory_calls.h.
#pragma once

class CGroupUserObj;

namespace zandrik {

class DirectoryHandle {
 public:
  DirectoryHandle() noexcept = default;
  // A new handle from the directory; holds null when the directory cannot make one.
  static DirectoryHandle Create();

  DirectoryHandle(DirectoryHandle&& other) noexcept;
  // Deletes the held handle first, then takes over `other`'s.
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle();

  CGroupUserObj* get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  // Deletes the held handle now, if there is one.
  void Reset() noexcept;
  // Gives up ownership: the caller must delete the returned handle.
  CGroupUserObj* Release() noexcept;

 private:
  explicit DirectoryHandle(CGroupUserObj* handle) noexcept : handle_(handle) {}

  CGroupUserObj* handle_ = nullptr;
};

}  // namespace zandrik
