// The data-source registry: datasources.ini, parsed by the INI layer (which caches the
// document and re-reads it when the file changes) and turned into data sources once per
// document, so a lookup on an unchanged file costs the INI layer's stat and a scan of the
// few data sources.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data_source_section.h"
#include "qirra/db.h"
#include "qirra/file_watch.h"
#include "qirra/ini.h"
#include "qirra/memo.h"
#include "qirra/os.h"
#include "qirra/thread_owned.h"

namespace qirra::db {
namespace {

struct Entry {
  std::string name;                  // the section's name
  std::optional<DataSource> source;  // nullopt: the section is not a usable data source
  std::string problem;               // then: why not
};

struct Registry {
  std::string path;
  std::shared_ptr<const ini::Document> document;  // kept, so its address is not reused
  std::vector<Entry> entries;                     // one per section name, the first one
};

std::shared_ptr<const Registry> Build(const std::string& path,
                                      std::shared_ptr<const ini::Document> document) {
  auto registry = std::make_shared<Registry>();
  registry->path = path;
  std::string folder = os::FolderOf(path);
  for (const ini::Section& section : document->Sections()) {
    // Only the first section of a name counts, as for every INI lookup.
    if (document->FindSection(section.name) != &section) continue;
    Entry entry{section.name, std::nullopt, {}};
    entry.source = detail::DataSourceFromSection(*document, section, folder, &entry.problem);
    registry->entries.push_back(std::move(entry));
  }
  registry->document = std::move(document);
  return registry;
}

class RegistryCache {
 public:
  std::shared_ptr<const Registry> Current(const std::string& path,
                                          std::shared_ptr<const ini::Document> document) {
    if (MemoOff(Memo::kRegistry)) return Build(path, std::move(document));
    {
      std::lock_guard lock(mutex_);
      if (current_ && current_->document == document && current_->path == path) return current_;
    }
    std::shared_ptr<const Registry> fresh = Build(path, std::move(document));
    std::lock_guard lock(mutex_);
    current_ = fresh;
    return fresh;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const Registry> current_;
};

RegistryCache& Cache() {
  static RegistryCache* cache = new RegistryCache;  // never destroyed: usable at exit
  return *cache;
}

constexpr std::string_view kRegistryFile = "datasources.ini";

}  // namespace

std::string RegistryPath() { return ini::ResolvePath(kRegistryFile); }

namespace {

// The registry's entry for `name`, or null; `registry` keeps it alive.
const Entry* FindEntry(const std::string& path, std::string_view name,
                       std::shared_ptr<const Registry>& registry) {
  std::shared_ptr<const ini::Document> document = ini::Load(path);
  if (!document) return nullptr;
  registry = Cache().Current(path, std::move(document));
  // The name is compared as given: trimming it would let " perm" name "perm".
  for (const Entry& entry : registry->entries)
    if (ini::NamesEqual(entry.name, name)) return &entry;
  return nullptr;
}

std::optional<DataSource> FindDataSourceAt(const std::string& path, std::string_view name) {
  std::shared_ptr<const Registry> registry;
  const Entry* entry = FindEntry(path, name, registry);
  return entry != nullptr ? entry->source : std::nullopt;
}

// What a thread keeps of the registry between calls.
struct ThisThreads {
  // The stamp that the thread took last, and the path it was taken of.
  std::string stampedPath;
  FileStamp stamp;
  // The last kind that the thread asked for, while the registry's change stamp vouches for it.
  struct KindMemo {
    std::string path;
    std::string name;
    int kind = 0;
    FileStamp stamp;
  } kindMemo;
  std::string resolved;  // the registry's path as DataSourceKind built it last
};

// A stamp of the registry at `path` to be taken before reading it: the one this thread took
// last, while it still vouches (it was taken before every read since), else a new one. Spares
// the watcher's lock when handles are opened one after another.
FileStamp StampBeforeReading(const std::string& path) {
  ThisThreads& kept = ThreadOwned<ThisThreads>();
  std::string& stampedPath = kept.stampedPath;
  FileStamp& stamp = kept.stamp;
  if (stampedPath == path && UntouchedSinceStamp(stamp)) return stamp;
  stamp = WatchFile(path);
  stampedPath = path;
  return stamp;
}

}  // namespace

std::optional<DataSource> FindDataSource(std::string_view name) {
  if (name.empty()) return std::nullopt;
  return FindDataSourceAt(RegistryPath(), name);
}

std::optional<DataSource> FindDataSource(std::string_view name, FileStamp* vouching) {
  *vouching = FileStamp();
  if (name.empty()) return std::nullopt;
  std::string path = RegistryPath();
  *vouching = StampBeforeReading(path);
  return FindDataSourceAt(path, name);
}

std::string DataSourceProblem(std::string_view name) {
  if (name.empty()) return {};
  std::shared_ptr<const Registry> registry;
  const Entry* entry = FindEntry(RegistryPath(), name, registry);
  return entry != nullptr ? entry->problem : std::string();
}

int DataSourceKind(std::string_view name) {
  if (name.empty()) return 0;
  ThisThreads& kept = ThreadOwned<ThisThreads>();
  std::string& path = kept.resolved;
  ThisThreads::KindMemo& memo = kept.kindMemo;
  // The registry named where it was found last is compared in place, without building a path.
  if (!MemoOff(Memo::kKind) && memo.name == name && !memo.path.empty() &&
      ini::ResolvesTo(kRegistryFile, memo.path) && UntouchedSinceStamp(memo.stamp))
    return memo.kind;
  ini::ResolvePathInto(kRegistryFile, path);
  if (MemoOff(Memo::kKind)) {
    std::optional<DataSource> source = FindDataSourceAt(path, name);
    return source ? source->kind : 0;
  }
  // Taken before the registry is read: any change after the read ends the memo.
  FileStamp stamp = StampBeforeReading(path);
  std::optional<DataSource> source = FindDataSourceAt(path, name);
  memo.path = path;
  memo.name.assign(name);
  memo.kind = source ? source->kind : 0;
  memo.stamp = stamp;
  return memo.kind;
}

}  // namespace qirra::db
