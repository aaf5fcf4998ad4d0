// Change stamps: telling without a system call on a path that a file read earlier is still the same
// file with the same content, for files that are consulted at every call and change rarely (the
// settings file, the data-source registry, database files).
//
// WatchFile(path) gives a stamp and, the first time a path is seen, starts watching every name
// along it (each directory entry from the root down, through symbolic links, to the file itself)
// for creation, removal, renaming, writes and changes of attributes. Later,
// UntouchedSinceStamp(stamp) answers true only when none of those names has been touched since the
// stamp was taken. Take the stamp *before* reading the file: the read then sees every change made
// before the stamp, and every change after it makes UntouchedSinceStamp answer false.
//
// UntouchedSinceStamp answers false whenever it cannot vouch: for an empty stamp, a relative path,
// a file system whose changes may come from elsewhere (anything but local disk and memory file
// systems: a network share's remote writers send no notice), a path with too many links, a watch
// the system would not grant or later dropped, and after the kernel's queue of notices overflowed.
// A caller that gets false checks the file itself (stat) as it would without stamps, then takes a
// new stamp. Writes through a shared memory mapping send no notice; the files this serves are
// written with write() or replaced by rename.
//
// Asking costs one system call (are notices pending?), on a descriptor that the calling thread
// shares with few others: stamps come from one of a few watchers, each thread's the one that the
// fewest living threads hold, so that threads checking at once do not all contend for one. A call
// of a library that consults several files, or one file several times, may instead open a
// FileWatchScope: within it the calling thread asks the kernel once (as the scope opens, about
// the thread's own watcher once the thread has one; else at the first stamp asked about, and once
// for each other watcher whose stamps it asks about), and then answers every UntouchedSinceStamp
// from the notices as they stood at that moment, so that the call sees each file as it was when
// it began to look (a change announced later counts from the thread's next scope on).
// UntouchedSinceStampIgnoringScope always asks; a write that must not go to a file replaced
// meanwhile uses it.
//
// The notices are read by whichever caller finds them pending, so no thread is started. Every
// function is safe to call from many threads; UntouchedSinceStamp takes no lock unless notices are
// pending, and neither allocates memory. Nothing throws but std::bad_alloc (WatchFile).
#pragma once

#include <cstdint>
#include <string>

#include "qirra/types.h"

namespace qirra {

namespace detail {
struct WatchedPath;
}

class FileStamp {
 public:
  FileStamp() noexcept = default;  // vouches for nothing

  // True for a stamp of a watched path: one that vouched when it was taken. When such a stamp
  // stops vouching, a change was announced, even one that a stat cannot see (a rewrite that
  // keeps the size and the mtime).
  bool watched() const noexcept { return path_ != nullptr; }

 private:
  friend QIRRA_AFX_API FileStamp WatchFile(const std::string& path);
  friend QIRRA_AFX_API bool UntouchedSinceStamp(const FileStamp& stamp) noexcept;
  friend QIRRA_AFX_API bool UntouchedSinceStampIgnoringScope(const FileStamp& stamp) noexcept;
  friend QIRRA_AFX_API bool OfThisThread(const FileStamp& stamp) noexcept;
  friend QIRRA_AFX_API void KeepOnThisThread(FileStamp& stamp) noexcept;
  friend QIRRA_AFX_API bool UntouchedSinceStampKeptHere(FileStamp& stamp) noexcept;

  const detail::WatchedPath* path_ = nullptr;
  std::uint64_t generation_ = 0;
};

QIRRA_AFX_API FileStamp WatchFile(const std::string& path);
QIRRA_AFX_API bool UntouchedSinceStamp(const FileStamp& stamp) noexcept;
QIRRA_AFX_API bool UntouchedSinceStampIgnoringScope(const FileStamp& stamp) noexcept;

// A stamp that another thread took (one of a pooled connection, or of a handle made on another
// thread, used on this one now) has this thread ask that thread's watcher too, at every call,
// on a descriptor that both threads ask. OfThisThread tells whether asking about `stamp` asks
// the calling thread's own watcher (true for a stamp that vouches for nothing: it asks none).
// KeepOnThisThread replaces a stamp of another watcher that still vouches by a stamp of the
// same path from the calling thread's: the new stamp is taken first and the old one then
// asked anew (not from the scope), so no change falls between them; a stamp that stopped
// vouching is left as it is. Allocates only when the calling thread's watcher starts watching
// the path; on failure the stamp stays as it was.
QIRRA_AFX_API bool OfThisThread(const FileStamp& stamp) noexcept;
QIRRA_AFX_API void KeepOnThisThread(FileStamp& stamp) noexcept;
// UntouchedSinceStamp, then, when it answered true, KeepOnThisThread: in one call, what the
// holder of a stamp that may come from another thread asks at every use.
QIRRA_AFX_API bool UntouchedSinceStampKeptHere(FileStamp& stamp) noexcept;

// One call's look at the files, on the thread that makes it; scopes may nest (the outermost
// counts). Not to be moved between threads.
class QIRRA_AFX_API FileWatchScope {
 public:
  FileWatchScope() noexcept;
  ~FileWatchScope();
  FileWatchScope(const FileWatchScope&) = delete;
  FileWatchScope& operator=(const FileWatchScope&) = delete;

  // A number for the calling thread's outermost open scope, different for each scope that the
  // thread opens; 0 outside every scope. Lets a layer remember something for the rest of one
  // call (a server that gave no answer) and no longer.
  static std::uint64_t Current() noexcept;
};

}  // namespace qirra
