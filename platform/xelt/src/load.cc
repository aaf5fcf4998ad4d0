// Reading settings files whole, with a cache of parsed documents keyed by path.
//
// A cached document is used while its path shows the same file identity (device, file
// number, size and mtime to the nanosecond, qirra/os.h) as the file it was read from. A file whose
// mtime was not at least two seconds older than the moment of reading is not cached: a rewrite
// within the same timestamp tick (coarse file-system clocks, or a rewrite to the same size) could
// otherwise leave size and mtime unchanged, and the change would be missed, the "racily clean" case
// that git also guards against. Such files are parsed at every call until they age.
//
// Where the path is watched (qirra/file_watch.h), the entry's change stamp decides instead:
// while it vouches that no name along the path has been touched since it was taken (before
// the file was read), the document is used without even a stat; once it stops, the file is
// read again, since the announced change may be one that a stat cannot see.
//
// With this memo off (qirra/memo.h: settings) each Load reads and parses the file.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qirra/file_watch.h"
#include "qirra/ini.h"
#include "qirra/memo.h"
#include "qirra/os.h"

namespace qirra::ini {
namespace {

constexpr std::int64_t kRacyWindowNanoseconds = 2'000'000'000;

using os::FileIdentity;

// Now, in nanoseconds since 1970-01-01 UTC, as file times are given.
std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// True when the mtime is old enough, measured against `readStart`, that a later write cannot
// share it. A file with an mtime in the future is never trusted.
bool OldEnough(const FileIdentity& id, std::int64_t readStart) {
  return id.modifiedNanoseconds < readStart - kRacyWindowNanoseconds;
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
    if (it == entries_.end() || !UntouchedSinceStamp(it->second.stamp)) return nullptr;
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

}  // namespace

std::shared_ptr<const Document> Load(const std::string& path) {
  if (path.empty()) return nullptr;
  const bool memo = !MemoOff(Memo::kSettings);
  if (memo)
    if (auto vouched = Cache().Vouched(path)) return vouched;
  // Taken before the stat: whatever happens to the file after it is announced.
  FileStamp stamp = WatchFile(path);
  std::optional<FileIdentity> current = os::RegularFileIdentity(path);
  if (!current) {
    Cache().Forget(path);
    return nullptr;
  }
  if (memo)
    if (auto cached = Cache().Lookup(path, *current, stamp)) return cached;

  std::int64_t readStart = NowNanoseconds();
  std::string bytes;
  os::FileRead read = os::ReadFile(path, bytes);
  if (!read.ok()) return nullptr;

  auto document = std::make_shared<const Document>(ParseFileBytes(bytes));
  // The identity is that of the open file, so the entry always describes the bytes parsed,
  // even when the path was renamed over meanwhile. A file that changed while it was read is
  // not cached.
  if (memo && !read.changedWhileRead && OldEnough(read.identity, readStart))
    Cache().Store(path, Cached{read.identity, document, stamp});
  return document;
}

}  // namespace qirra::ini
