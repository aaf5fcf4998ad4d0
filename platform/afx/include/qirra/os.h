// The operating system as the platform, its tools and its tests need it: reading a regular
// file whole (with the owner-only verdict for secrets), replacing a file atomically, wiping a
// secret, paths with the system's separator, the environment, temporary folders.
//
// One header for every system, free of any system's types; its implementation is os_posix.cc
// or os_win.cc, chosen by the build. Paths are the platform's byte text, handed to the system
// as it takes names. Nothing here throws but memory exhaustion; failures are results, and
// where a person will read why, the result says it in words.
//
// Not for hosts: this header is not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "qirra/types.h"

namespace qirra::os {

// --- Paths -------------------------------------------------------------------------------

// The separator that the system writes between the names of a path ('/' or '\\').
QIRRA_AFX_API char Separator() noexcept;

// True for every character that the system takes as a separator (on Windows '/' too).
QIRRA_AFX_API bool IsSeparator(char c) noexcept;

// Where the last separator of `path` stands; npos when it has none. On Windows a path is
// text in code page 936, where the second byte of a double-byte character may be the byte of
// '\\' (乗 is 0x81 0x5C): such a byte belongs to its character and separates nothing.
QIRRA_AFX_API std::size_t LastSeparator(std::string_view path) noexcept;

// True when `path` ends in a separator (by the rule of LastSeparator).
QIRRA_AFX_API bool EndsInSeparator(std::string_view path) noexcept;

// True when `path` names a file without regard to the current folder.
QIRRA_AFX_API bool IsAbsolute(std::string_view path) noexcept;

// `name` in `folder`: `name` itself when it is empty or absolute or when `folder` is empty,
// else `folder`, a separator unless `folder` ends in one, and `name`.
QIRRA_AFX_API std::string Join(std::string_view folder, std::string_view name);

// `folder` ending in a separator: one is added unless it ends in one already (an empty
// folder becomes the separator alone).
QIRRA_AFX_API std::string WithTrailingSeparator(std::string_view folder);

// The folder that holds `path`: what stands before its last separator, the separator alone
// for a file right below the root, empty text for a bare name.
QIRRA_AFX_API std::string FolderOf(std::string_view path);

// --- Environment -------------------------------------------------------------------------

// The value of the environment variable `name`; nullopt when it is not set.
QIRRA_AFX_API std::optional<std::string> GetEnv(const char* name);

// Sets `name` to `value` in this process's environment, or removes it for a null `value`;
// false when the system refuses.
QIRRA_AFX_API bool SetEnv(const char* name, const char* value);

// --- Secrets -----------------------------------------------------------------------------

// Overwrites `size` bytes at `bytes` (null or 0 does nothing) so that the compiler cannot
// drop the stores.
QIRRA_AFX_API void Wipe(void* bytes, std::size_t size) noexcept;

// Overwrites the whole content of `secret`, then empties it.
inline void Wipe(std::string& secret) noexcept {
  Wipe(secret.data(), secret.size());
  secret.clear();
}

// --- Files -------------------------------------------------------------------------------

// What tells one version of a file from another: which file it is, its size, its modification
// time and its change time. Two equal identities are, as far as the system can tell, the same
// bytes. The change time moves at every write, as the modification time does, but no caller
// can set it back, so a rewrite that keeps the size and restores the modification time (as
// tools that copy times do) still shows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  // the inode, or the file index on Windows
  std::uint64_t size = 0;
  std::int64_t modifiedNanoseconds = 0;  // since 1970-01-01 UTC
  std::int64_t changedNanoseconds = 0;   // the status change time (ctime), since 1970

  bool operator==(const FileIdentity&) const = default;
};

// What stands at `path`: nothing (or nothing that can be looked at), a folder, or another
// thing (a file, a device, a pipe).
enum class PathKind { kNothing, kFolder, kOther };
QIRRA_AFX_API PathKind KindAt(const std::string& path);

// The identity of the regular file at `path`; nullopt when there is none there (a missing
// file, a folder, a device, a pipe).
QIRRA_AFX_API std::optional<FileIdentity> RegularFileIdentity(const std::string& path);

enum class FileAccess {
  kAnyone,     // any regular file that can be read
  kOwnerOnly,  // a secret: refused unless only its owner may use it, as libpq has ~/.pgpass
};

struct ReadOptions {
  FileAccess access = FileAccess::kAnyone;
  // At most this many bytes are read; the rest of a longer file is left unread.
  std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
};

struct FileRead {
  enum class Status { kRead, kCannotOpen, kNotRegular, kNotOwnerOnly, kCannotRead };
  Status status = Status::kCannotOpen;
  // Why the file was not read, in words for a person ("it is not a regular file"); empty
  // when it was read.
  std::string problem;
  // The open file's identity when reading began (kRead only).
  FileIdentity identity;
  // True when the open file's identity was no longer the same once it had been read.
  bool changedWhileRead = false;

  bool ok() const noexcept { return status == Status::kRead; }
};

// Reads the regular file at `path` into `bytes` (replaced; empty unless read). Opening never
// waits (a pipe is refused, not waited for). The file is open only while it is read, and on
// Windows others may read, write, delete and rename it meanwhile. With FileAccess::kOwnerOnly every
// copy of the bytes that is made on the way is wiped; the caller wipes `bytes` itself.
QIRRA_AFX_API FileRead ReadFile(const std::string& path, std::string& bytes,
                                const ReadOptions& options = {});

// Writes `bytes` to a new file beside `path`, flushes it to the disk and renames it over
// `path`, so that a reader sees the old file or the new one, never a part. The new file takes
// the mode, owner and group of the file it replaces (a new one is readable by all, writable by
// its owner); a symbolic link at `path` is followed and its target replaced, beside the
// target, so that every name that shares the file sees the new content (a link that leads
// nowhere, or an owner that cannot be kept, is refused with the reason). That is POSIX: on
// Windows the new file takes the access of its folder and a link at `path` is replaced. Windows
// refuses the rename while anyone has `path` open: it is tried again for about a second before it
// fails. False, with `error` saying why, when any step fails; the new file is then removed and
// `path` is as it was.
QIRRA_AFX_API bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Makes the new file `path` from what `fill` writes into an empty file beside it (whose name
// `fill` is given; it may open and write it as it likes, and says in `error` why it failed):
// the file takes the name `path` only once `fill` has succeeded, and only if nothing stands
// at `path` then, so that `path` never holds part of the content and no existing file is ever
// replaced. False, with `error` saying why, when any step fails; the file beside is removed
// in every case.
QIRRA_AFX_API bool CreateNewFile(
    const std::string& path,
    const std::function<bool(const std::string& beside, std::string& error)>& fill,
    std::string& error);

// --- Temporary folders -------------------------------------------------------------------

// A new, empty folder of a unique name that starts with `prefix`, below the system's folder
// for temporary files ($TMPDIR, else /tmp, on POSIX); empty text when none can be made.
QIRRA_AFX_API std::string MakeTempFolder(std::string_view prefix);

}  // namespace qirra::os
