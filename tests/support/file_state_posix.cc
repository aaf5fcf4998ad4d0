// POSIX: file modes, utimensat, rename, and Linux's immutable attribute for the superuser.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <utility>

#include "file_state.h"
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace zandrik::testing {
namespace {

// Sets or clears the immutable attribute, which holds against the superuser too. False where
// the file system (or the system) has none.
bool SetImmutable(const std::string& path, bool on) {
#if defined(__linux__)
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first and one bit is changed, so that the file's other attributes
  // survive.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
#else
  (void)path;
  (void)on;
  return false;
#endif
}

}  // namespace

// Only the start of the ENOENT text "No such file or directory": look for it within a message, not
// for equality.
const char* const kNoSuchFileWords = "No such file";

bool MakeOwnerOnly(const std::string& path) { return ::chmod(path.c_str(), 0600) == 0; }

bool LetEveryoneRead(const std::string& path) { return ::chmod(path.c_str(), 0644) == 0; }

bool SetModifiedAgo(const std::string& path, int secondsAgo) {
  // The access time comes first, the modification time second; both move, in whole seconds.
  timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  // Fails when the two paths lie on different file systems.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

WriteProtection::WriteProtection(std::string path) : path_(std::move(path)) {
  if (::chmod(path_.c_str(), 0444) != 0) {
    gap_ = "the file's mode cannot be changed";
    return;
  }
  // For an ordinary user the mode is enough and the immutable attribute is not tried. The
  // superuser passes this check in spite of 0444 and goes on.
  if (::access(path_.c_str(), W_OK) != 0) return;
  immutable_ = SetImmutable(path_, true);
  if (!immutable_ || ::access(path_.c_str(), W_OK) == 0)
    gap_ =
        "the superuser writes a write-protected file, and this file system has no immutable "
        "files";
}

WriteProtection::~WriteProtection() {
  // The attribute must go first: while it is set, chmod is refused. The mode then becomes 0644,
  // whatever it was before the protection.
  if (immutable_) SetImmutable(path_, false);
  ::chmod(path_.c_str(), 0644);
}

}  // namespace zandrik::testing
