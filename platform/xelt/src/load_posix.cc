// POSIX: reading settings files whole, with a cache of parsed documents keyed by path.
//
// A cached document is used while stat() of its path shows the same device, inode, size and
// mtime (to the nanosecond) as the file it was read from. A file whose mtime was not at least
// two seconds older than the moment of reading is not cached: a rewrite within the same
// timestamp tick (coarse file-system clocks, or a rewrite to the same size) could otherwise
// leave size and mtime unchanged, and the change would be missed, the "racily clean" case
// that git also guards against. Such files are parsed at every call until they age.
//
// Where the path is watched (qirra/file_watch.h), the entry's change stamp decides instead:
// while it vouches that no name along the path has been touched since it was taken (before
// the file was read), the document is used without even a stat; once it stops, the file is
// read again, since the announced change may be one that a stat cannot see.
//
// With every memo off (qirra/memo.h) each Load reads and parses the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qirra/file_descriptor.h"
#include "qirra/file_watch.h"
#include "qirra/ini.h"
#include "qirra/memo.h"

namespace qirra::ini {
namespace {

constexpr std::time_t kRacyWindowSeconds = 2;

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::time_t mtimeSeconds = 0;
  long mtimeNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// True when `mtime` is old enough, measured against `readStart`, that a later write cannot
// share it. A file with an mtime in the future is never trusted.
bool OldEnough(const FileIdentity& id, const timespec& readStart) {
  std::time_t limit = readStart.tv_sec - kRacyWindowSeconds;
  return id.mtimeSeconds < limit ||
         (id.mtimeSeconds == limit && id.mtimeNanoseconds < readStart.tv_nsec);
}

struct Cached {
  FileIdentity identity;
  std::shared_ptr<const Document> document;
  FileStamp stamp;  // taken before `identity` was last confirmed
};

class DocumentCache {
 public:
  // The cached document while its stamp vouches for the file, else null.
  std::shared_ptr<const Document> Vouched(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !Unchanged(it->second.stamp)) return nullptr;
    return it->second.document;
  }

  // The cached document when `identity` matches its entry, which then keeps `stamp`, else
  // null. An entry whose watched stamp stopped vouching is not trusted on its identity: the
  // change that ended the stamp may have kept size and mtime.
  std::shared_ptr<const Document> Lookup(const std::string& path, const FileIdentity& identity,
                                         const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end()) return nullptr;
    if (it->second.identity == identity && !it->second.stamp.watched()) {
      it->second.stamp = stamp;
      return it->second.document;
    }
    entries_.erase(it);
    return nullptr;
  }

  void Store(const std::string& path, Cached entry) {
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(path, std::move(entry));
  }

  void Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.erase(path);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Cached> entries_;
};

DocumentCache& Cache() {
  static DocumentCache* cache = new DocumentCache;  // never destroyed: usable at exit
  return *cache;
}

// Reads the whole file behind `fd`; false on a read error.
bool ReadAll(int fd, off_t sizeHint, std::string& bytes) {
  bytes.clear();
  bytes.reserve(sizeHint > 0 ? static_cast<std::size_t>(sizeHint) : 0);
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::shared_ptr<const Document> Load(const std::string& path) {
  if (path.empty()) return nullptr;
  const bool memo = !MemosOff();
  if (memo)
    if (auto vouched = Cache().Vouched(path)) return vouched;
  // Taken before the stat: whatever happens to the file after it is announced.
  FileStamp stamp = WatchFile(path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Cache().Forget(path);
    return nullptr;
  }
  if (memo)
    if (auto cached = Cache().Lookup(path, IdentityOf(st), stamp)) return cached;

  timespec readStart{};
  clock_gettime(CLOCK_REALTIME, &readStart);
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat before {};
  if (fd.get() < 0 || fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode)) return nullptr;
  std::string bytes;
  if (!ReadAll(fd.get(), before.st_size, bytes)) return nullptr;
  struct stat after {};
  if (fstat(fd.get(), &after) != 0) return nullptr;

  auto document = std::make_shared<const Document>(ParseFileBytes(bytes));
  // The identity is that of the open file, so the entry always describes the bytes parsed,
  // even when the path was renamed over meanwhile. A file that changed while it was read is
  // not cached.
  FileIdentity identity = IdentityOf(before);
  if (memo && identity == IdentityOf(after) && OldEnough(identity, readStart))
    Cache().Store(path, Cached{identity, document, stamp});
  return document;
}

}  // namespace qirra::ini
