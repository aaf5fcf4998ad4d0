// The operating system on POSIX.
#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "file_descriptor.h"
#include "os_common.h"
#include "qirra/os.h"

namespace qirra::os {
namespace {

std::string SystemError(int error) { return std::strerror(error); }

// Times become whole nanoseconds: 2 s and 5 ns give 2000000005. The change time is included
// because a program can set the modification time back after a write, but not the change time.
FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Group and other must have no access at all, as libpq demands of a password file; the mode
// is taken from the open descriptor so that the file checked is the file read.
bool OwnerOnly(const struct stat& st) { return (st.st_mode & (S_IRWXG | S_IRWXO)) == 0; }

// write() may take only part of the bytes, so the rest is offered again until none is left. On
// failure errno is still that of the failed write, which ReplaceFile reports.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A rename is durable only once the folder itself is flushed.
void SyncFolder(const std::string& folder) {
  // An empty folder comes from a bare file name and means the current one. A failure here is not
  // reported, as the new name is already in place.
  FileDescriptor fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

char Separator() noexcept { return '/'; }

bool IsSeparator(char c) noexcept { return c == '/'; }

bool IsAbsolute(std::string_view path) noexcept { return !path.empty() && path.front() == '/'; }

std::size_t LastSeparator(std::string_view path) noexcept { return path.rfind('/'); }

// "/a" gives "/", "a/b" gives "a", and a bare "b" gives an empty string.
std::string FolderOf(std::string_view path) {
  std::size_t slash = LastSeparator(path);
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

// A variable set to nothing gives an empty string, which differs from the nullopt of an unset one.
std::optional<std::string> GetEnv(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// A null value removes the variable; any other replaces what was there.
bool SetEnv(const char* name, const char* value) {
  if (name == nullptr) return false;
  return (value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

// Unlike a plain memset, explicit_bzero is not dropped by the optimizer when the buffer is not
// read again.
void Wipe(void* bytes, std::size_t size) noexcept {
  if (bytes != nullptr && size > 0) explicit_bzero(bytes, size);
}

// stat() follows symbolic links, so a link to a folder counts as a folder, and a dangling link as
// nothing.
PathKind KindAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::kNothing;
  return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityOf(st);
}

// Opens first and then makes every check on the descriptor, so that swapping the name meanwhile
// cannot change which file is judged and read. The previous content of bytes is wiped even when
// the open fails.
FileRead ReadFile(const std::string& path, std::string& bytes, const ReadOptions& options) {
  bool secret = options.access == FileAccess::kOwnerOnly;
  Wipe(bytes);
  FileRead result;
  // O_NONBLOCK keeps open() from waiting for a pipe's writer; it changes nothing for a
  // regular file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat before {};
  if (fd.get() < 0 || ::fstat(fd.get(), &before) != 0) {
    result.problem = "it cannot be opened (" + SystemError(errno) + ")";
    return result;
  }
  if (!S_ISREG(before.st_mode)) {
    result.status = FileRead::Status::kNotRegular;
    result.problem = "it is not a regular file";
    return result;
  }
  if (secret && !OwnerOnly(before)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(before.st_mode & 07777));
    result.status = FileRead::Status::kNotOwnerOnly;
    result.problem = std::string("others than its owner may use it (mode ") + mode +
                     "): make it owner-only with chmod 600";
    return result;
  }

  // A longer file is cut at this limit and still reported as kRead, while the identity holds its
  // full size.
  std::size_t limit = options.maxBytes;
  // Only a first guess: the file may grow, and files in /proc report size 0. The loop below goes
  // on until read() returns 0 or the limit is reached.
  std::size_t expected = before.st_size > 0 ? static_cast<std::size_t>(before.st_size) : 0;
  // One byte more than the size, so that the end is seen without a second buffer.
  bytes.resize(std::min(limit, expected < limit ? expected + 1 : limit));
  std::size_t filled = 0;
  while (filled < limit) {
    // A file of 100 bytes starts with a buffer of 101: the first read fills 100, the next returns
    // 0, and no growth is needed.
    if (filled == bytes.size()) detail::GrowForRead(bytes, filled, limit, secret);
    ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved at once, since later calls may overwrite errno.
      int error = errno;
      Wipe(bytes);
      result.status = FileRead::Status::kCannotRead;
      result.problem = "it cannot be read (" + SystemError(error) + ")";
      return result;
    }
    filled += static_cast<std::size_t>(n);
  }
  if (secret) Wipe(bytes.data() + filled, bytes.size() - filled);
  bytes.resize(filled);

  struct stat after {};
  result.status = FileRead::Status::kRead;
  result.identity = IdentityOf(before);
  // A failed second fstat counts as a change, because nothing then shows that the content held
  // still.
  result.changedWhileRead =
      ::fstat(fd.get(), &after) != 0 || !(IdentityOf(after) == result.identity);
  return result;
}

namespace {

// The file that a rewrite of `path` replaces: `path`, or the file that a symbolic link there
// leads to, so that every name that shares it sees the new content. Its status, when it exists,
// goes to `existing`. False, with `error` saying why, when nothing but a regular file or
// nothing at all may stand there.
bool RewriteTarget(const std::string& path, std::string& target,
                   std::optional<struct stat>& existing, std::string& error) {
  target = path;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
      ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      link.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      error = "cannot write " + path + ": it is a symbolic link to " + link +
              ", which cannot be followed (" + SystemError(errno) +
              "); create that file, or put a file in the link's place";
      return false;
    }
    target = real;
    std::free(real);
  }
  if (::stat(target.c_str(), &info) != 0) return true;
  if (!S_ISREG(info.st_mode)) {
    error = "cannot write " + path + ": it is not a regular file";
    return false;
  }
  existing = info;
  return true;
}

// Gives the new file `fd` the owner, group and mode of the file it replaces (a new file:
// readable by all, writable by its owner). False, with `error` saying why, when the owner or
// group cannot be kept (only root gives a file to another user).
bool TakeOver(int fd, const std::optional<struct stat>& existing, const std::string& path,
              std::string& error) {
  mode_t mode = 0644;
  if (existing) {
    mode = existing->st_mode & 07777;
    if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
        ::fchown(fd, existing->st_uid, existing->st_gid) != 0 &&
        (existing->st_uid != ::geteuid() ||
         ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid) != 0)) {
      error = "cannot write " + path + " and keep its owner and group (user " +
              std::to_string(existing->st_uid) + ", group " + std::to_string(existing->st_gid) +
              "): run this as its owner, or as root";
      return false;
    }
  }
  if (::fchmod(fd, mode) != 0) {
    error = "cannot write " + path + ": " + SystemError(errno);
    return false;
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  std::string target;
  std::optional<struct stat> existing;
  if (!RewriteTarget(path, target, existing, error)) return false;
  std::string folder = FolderOf(target);
  std::string temp = target + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
            SystemError(errno);
    return false;
  }
  if (!TakeOver(fd, existing, path, error)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = "cannot write " + target + ": " + SystemError(saved);
    return false;
  }
  SyncFolder(folder);
  return true;
}

// Lets fill build the file under a temporary name and gives it the final name only when fill
// succeeds. If the path already exists, it is left as it was and the call fails.
bool CreateNewFile(const std::string& path,
                   const std::function<bool(const std::string& beside, std::string& error)>& fill,
                   std::string& error) {
  std::string folder = FolderOf(path);
  std::string beside = path + ".partial-XXXXXX";
  int fd = ::mkstemp(beside.data());
  if (fd < 0) {
    error = "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
            SystemError(errno);
    return false;
  }
  bool ok = ::fchmod(fd, 0644) == 0;
  if (!ok) error = "cannot create " + beside + ": " + SystemError(errno);
  ::close(fd);
  // fill gets a name, not a descriptor, and finds an empty file there. When it returns false, its
  // own text in error is what the caller sees.
  if (ok) ok = fill(beside, error);
  // A hard link takes the name only where none stands, unlike a rename.
  if (ok && ::link(beside.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + SystemError(errno);
    ok = false;
  }
  ::unlink(beside.c_str());
  // By now the temporary name is gone, but the content lives on under the linked name.
  if (ok) SyncFolder(folder);
  return ok;
}

// Falls back to /tmp when TMPDIR is unset or empty. mkdtemp creates the folder for its owner only;
// the caller has to remove it. An empty result means failure.
std::string MakeTempFolder(std::string_view prefix) {
  std::optional<std::string> base = GetEnv("TMPDIR");
  std::string pattern = Join(base && !base->empty() ? *base : "/tmp", prefix);
  pattern += "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace qirra::os
