/*
 * Carries out the replacement in a fixed order: create the temporary file, set its mode, write,
 * flush, close, rename, then flush the directory. A failure before or at the rename removes the
 * temporary file and reports the first error met. The directory flush comes after the target has
 * changed, so its failure is not reported.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zandrik::cli {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered, or be interrupted by a signal before it takes any.
    // The loop drops what was taken and offers the rest.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The rename is durable only once the directory itself is flushed.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  // The temporary file lies in the target's own directory because rename works only within one
  // file system. mkstemp puts the real name in place of the X's, so this string names the file for
  // the later rename and unlink.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot create a file in " + (dir.empty() ? std::string(".") : dir) + ": " +
            std::strerror(errno);
    return false;
  }
  // mkstemp creates the file with mode 0600, hence the fchmod. The flush has to precede the
  // rename: otherwise a crash could leave the target's name on a file whose bytes never reached
  // the disk.
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Kept at once, because the close and unlink below may overwrite errno. It has a meaning only
  // when a step has failed.
  int saved = errno;
  // The descriptor is closed in either case, but a close error counts only when nothing failed
  // earlier, so the first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
  }
  SyncDirectory(dir);
  return true;
}

}  // namespace zandrik::cli
