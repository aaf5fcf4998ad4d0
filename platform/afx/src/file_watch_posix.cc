// POSIX (Linux): change stamps over inotify. A watcher (an inotify instance) watches the
// directories that hold the names along each watched path; a notice about one of those names
// moves the generation of every path that goes through it, so a stamp that remembers the old
// generation no longer vouches.
//
// A process has a few watchers, up to one for every two processors, and each thread takes
// its stamps from one of them: the one that the fewest living threads hold, dealt at the
// thread's first stamp and handed back when the thread ends (a watcher is made when it is
// first dealt, so a process of one thread has one). Threads that check at once then ask the
// kernel about different descriptors, whose reference counts and queue locks they would
// otherwise contend for, even when threads come and go. A stamp remembers its watcher, so any
// thread may ask about it.
//
// Reading the notices: UntouchedSinceStamp asks the kernel whether notices are pending (no lock).
// Only when some are, or another thread is reading them, it takes the lock, reads them all and
// applies them before it answers. A thread that sees no pending notice and nobody reading can
// trust the generations it then loads: a reader announces itself (draining_) before it takes
// notices from the kernel and withdraws only after it has applied them.
//
// Each watcher asks through an epoll set that holds its inotify instance and every watched
// socket, so that one epoll_wait without waiting tells about both; a watcher whose set could
// not be made asks the inotify instance alone (FIONREAD) and vouches for no socket.
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file_watch_scope_state.h"
#include "qirra/file_watch.h"
#include "qirra/socket_watch.h"

namespace qirra {
namespace detail {

struct WatchedPath {
  std::size_t watcher = 0;  // the index of the watcher that watches it
  std::string path;         // as WatchFile was given it; never changes
  std::atomic<std::uint64_t> generation{0};
  // A directory it relies on went away (or everything was reset): it never vouches again,
  // and the next WatchFile of its path makes a new one.
  std::atomic<bool> lost{false};
};

}  // namespace detail

namespace {

using detail::WatchedPath;

// Bounds on what one watcher watches; beyond them stamps vouch for nothing.
constexpr std::size_t kMaxPaths = 4096;
constexpr int kMaxLinks = 40;

// A name's own changes; the directory's own disappearance.
constexpr std::uint32_t kNameEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// And, where the watched file itself lives, writes to it.
constexpr std::uint32_t kContentEvents = IN_MODIFY | IN_CLOSE_WRITE;

// File systems whose every change passes through this kernel, so that inotify hears of it.
bool LocalFileSystem(const std::string& directory) {
  struct statfs info {};
  if (statfs(directory.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1:  // ZFS
      return true;
    default:
      return false;
  }
}

std::string Join(const std::string& directory, const std::string& name) {
  std::string joined;
  joined.reserve(directory.size() + 1 + name.size());
  if (directory != "/") joined.append(directory);
  joined.push_back('/');
  joined.append(name);
  return joined;
}

std::string Parent(const std::string& directory) {
  std::size_t slash = directory.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

void Split(const std::string& path, std::deque<std::string>& parts, bool atFront) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) found.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (atFront)
    parts.insert(parts.begin(), found.begin(), found.end());
  else
    parts.insert(parts.end(), found.begin(), found.end());
}

// The directory entries that `path` goes through, as (directory, name) pairs, following
// symbolic links; the last pair names the file. Stops early at a name that does not exist
// (or is no directory where one is needed): creating it is a change of that name. False when
// the path cannot be followed (relative, too many links, unreadable link).
bool EntriesAlong(const std::string& path, std::vector<std::pair<std::string, std::string>>& out,
                  std::vector<bool>& holdsFile) {
  if (path.empty() || path.front() != '/') return false;
  std::deque<std::string> rest;
  Split(path, rest, false);
  std::string directory = "/";
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      directory = Parent(directory);  // `directory` has no links in it: its parent is textual
      continue;
    }
    std::string full = Join(directory, name);
    out.emplace_back(directory, name);
    holdsFile.push_back(rest.empty());
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return false;
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      ssize_t n = readlink(full.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
      target.resize(static_cast<std::size_t>(n));
      holdsFile.back() = false;
      if (target.front() == '/') directory.assign(1, '/');
      Split(target, rest, true);
      continue;
    }
    if (rest.empty()) return true;
    if (!S_ISDIR(st.st_mode)) return true;
    directory = std::move(full);
  }
  return true;
}

// At most this many watchers; a thread's scope keeps one bit for each.
constexpr std::size_t kMaxWatchers = 8;
// At most this many watched sockets; a look keeps one bit for each.
constexpr std::size_t kMaxSockets = 16;
constexpr std::uint32_t kEverySocket = (std::uint32_t{1} << kMaxSockets) - 1;
// The tag of the inotify instance in a watcher's epoll set; a socket's is its slot + 1.
constexpr std::uint32_t kInotifyTag = 0;

// What one look at a watcher found: whether every notice of files that the kernel holds has
// been applied, and a bit for each slot whose socket has something waiting (every bit when
// the watcher cannot tell).
struct Look {
  bool files = false;
  std::uint32_t readySockets = kEverySocket;
};

class Watcher {
 public:
  // The watcher with index `index`, which exists once a stamp refers to it. Never destroyed:
  // stamps may be checked at exit.
  static Watcher& At(std::size_t index) {
    return *All().watchers[index].load(std::memory_order_acquire);
  }

  // The watcher of the calling thread, dealt out at its first use. A plain pointer, so that
  // calls made while the thread ends (after its hold was handed back) still find it.
  static Watcher& OfThisThread() {
    thread_local Watcher* mine = nullptr;
    if (mine == nullptr) {
      mine = &Dealt();
      thread_local Hold hold(*mine);
      detail::t_fileWatchScope.ownWatcher = mine->index();
    }
    return *mine;
  }

  std::size_t index() const noexcept { return index_; }

  // The watched path for `path` (started now when it is new or was lost) and its current
  // generation, read once every pending notice is applied; null when it cannot be watched.
  const WatchedPath* Watch(const std::string& path, std::uint64_t& generation) {
    std::lock_guard lock(mutex_);
    ResetAfterFork();
    DrainLocked();
    if (fd_ < 0) return nullptr;
    auto it = paths_.find(path);
    WatchedPath* watched = it != paths_.end() ? it->second : nullptr;
    if (watched == nullptr || watched->lost.load(std::memory_order_acquire)) {
      watched = Start(path);
      if (watched == nullptr) {
        if (it != paths_.end()) paths_.erase(it);
        return nullptr;
      }
      paths_.insert_or_assign(path, watched);
    }
    generation = watched->generation.load(std::memory_order_acquire);
    return watched;
  }

  // One look, without a lock; pending notices of files are left to Drain.
  Look LookNow() noexcept {
    Look look;
    if (forked_.load(std::memory_order_relaxed)) return look;
    int set = epoll_.load(std::memory_order_relaxed);
    if (set >= 0) {
      epoll_event events[kMaxSockets + 1];  // room for every member: none goes unreported
      int n = epoll_wait(set, events, static_cast<int>(kMaxSockets + 1), 0);
      if (n < 0) return look;
      look.files = true;
      look.readySockets = 0;
      for (int i = 0; i < n; ++i) {
        std::uint32_t tag = events[i].data.u32;
        if (tag == kInotifyTag)
          look.files = false;
        else
          look.readySockets |= std::uint32_t{1} << (tag - 1);
      }
      if (!socketsComplete_.load(std::memory_order_acquire)) look.readySockets = kEverySocket;
    } else {
      int pending = 0;
      look.files = ioctl(fd_, FIONREAD, &pending) == 0 && pending == 0;
    }
    look.files = look.files && draining_.load(std::memory_order_seq_cst) == 0;
    return look;
  }

  // A look, with every pending notice of files applied before it returns.
  Look LookAndApply() noexcept {
    Look look = LookNow();
    if (!look.files) Drain();
    return look;
  }

  // Adds the socket in `slot` to the set; false when the set cannot hold it. Called with the
  // sockets' lock held.
  bool AddSocket(int socket, std::size_t slot) noexcept {
    int set = epoll_.load(std::memory_order_relaxed);
    if (set < 0 || forked_.load(std::memory_order_relaxed)) return true;  // vouches for none
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;  // errors and hangups are always reported
    event.data.u32 = static_cast<std::uint32_t>(slot) + 1;
    return epoll_ctl(set, EPOLL_CTL_ADD, socket, &event) == 0;
  }
  void RemoveSocket(int socket) noexcept {
    int set = epoll_.load(std::memory_order_relaxed);
    if (set >= 0 && !forked_.load(std::memory_order_relaxed))
      epoll_ctl(set, EPOLL_CTL_DEL, socket, nullptr);
  }
  // A watcher made while sockets are watched: they join its set, or it vouches for none.
  void AddSockets(const int (&sockets)[kMaxSockets]) noexcept {
    for (std::size_t slot = 0; slot < kMaxSockets; ++slot)
      if (sockets[slot] >= 0 && !AddSocket(sockets[slot], slot))
        socketsComplete_.store(false, std::memory_order_release);
  }

  void Drain() noexcept {
    std::lock_guard lock(mutex_);
    ResetAfterFork();
    DrainLocked();
  }

 private:
  struct Directory {
    std::string path;
    std::uint32_t mask = 0;
    std::unordered_multimap<std::string, WatchedPath*> names;
  };

  // A thread's hold on its watcher (counted by Dealt), handed back when the thread ends.
  struct Hold {
    explicit Hold(Watcher& held) : watcher(held) {}
    ~Hold() { watcher.holders_.fetch_sub(1, std::memory_order_relaxed); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Watcher& watcher;
  };

  struct Set {
    std::mutex making;      // guards count and the making and dealing of watchers
    std::size_t count = 1;  // how many watchers the process may have
    std::atomic<Watcher*> watchers[kMaxWatchers] = {};
    // The watched sockets. `socketsLock` guards the descriptors, the numbering and every change of
    // a watcher's set; a slot's watch number (0 when free) is read without it. Taken after
    // `making`, never before it.
    std::mutex socketsLock;
    int sockets[kMaxSockets];
    std::atomic<std::uint64_t> watches[kMaxSockets] = {};
    std::uint64_t watchesMade = 0;
  };

 public:
  static std::uint64_t StartWatching(int socket) {
    Set& all = All();
    std::lock_guard lock(all.socketsLock);
    std::size_t slot = 0;
    while (slot < kMaxSockets && all.watches[slot].load(std::memory_order_relaxed) != 0) ++slot;
    if (slot == kMaxSockets) return 0;
    std::size_t added = 0;
    for (; added < kMaxWatchers; ++added) {
      Watcher* watcher = all.watchers[added].load(std::memory_order_acquire);
      if (watcher != nullptr && !watcher->AddSocket(socket, slot)) break;
    }
    if (added < kMaxWatchers) {
      for (std::size_t i = 0; i < added; ++i)
        if (Watcher* watcher = all.watchers[i].load(std::memory_order_acquire))
          watcher->RemoveSocket(socket);
      return 0;
    }
    all.sockets[slot] = socket;
    std::uint64_t watch = ++all.watchesMade * kMaxSockets + slot;
    all.watches[slot].store(watch, std::memory_order_release);
    return watch;
  }

  static void StopWatching(std::uint64_t watch) noexcept {
    Set& all = All();
    std::lock_guard lock(all.socketsLock);
    std::size_t slot = watch % kMaxSockets;
    if (watch == 0 || all.watches[slot].load(std::memory_order_relaxed) != watch) return;
    all.watches[slot].store(0, std::memory_order_release);
    for (std::atomic<Watcher*>& entry : all.watchers)
      if (Watcher* watcher = entry.load(std::memory_order_acquire))
        watcher->RemoveSocket(all.sockets[slot]);
    all.sockets[slot] = -1;
  }

  // The slot of `watch` while it is watched, else kMaxSockets.
  static std::size_t SlotOf(std::uint64_t watch) noexcept {
    std::size_t slot = watch % kMaxSockets;
    if (watch == 0 || All().watches[slot].load(std::memory_order_acquire) != watch)
      return kMaxSockets;
    return slot;
  }

 private:
  static Set& All() {
    static Set* all = [] {
      auto* set = new Set;
      std::fill(std::begin(set->sockets), std::end(set->sockets), -1);
      unsigned processors = std::thread::hardware_concurrency();
      set->count = std::clamp<std::size_t>(processors / 2, 1, kMaxWatchers);
      set->watchers[0].store(new Watcher(0), std::memory_order_release);
      pthread_atfork(nullptr, nullptr, [] {
        for (std::atomic<Watcher*>& slot : All().watchers) {
          Watcher* watcher = slot.load(std::memory_order_acquire);
          if (watcher != nullptr) watcher->forked_.store(true, std::memory_order_relaxed);
        }
        // The sockets are the parent's, and so is what waits on them.
        for (std::atomic<std::uint64_t>& watch : All().watches)
          watch.store(0, std::memory_order_release);
        std::fill(std::begin(All().sockets), std::end(All().sockets), -1);
      });
      return set;
    }();
    return *all;
  }

  // The watcher that the fewest living threads hold (one not made yet is held by none), made
  // when it is first dealt. When the system grants no further inotify instance (they are
  // counted per user), the process makes do with the watchers it has.
  static Watcher& Dealt() {
    Set& all = All();
    std::lock_guard lock(all.making);
    std::size_t index = 0;
    std::size_t fewest = SIZE_MAX;
    for (std::size_t i = 0; i < all.count; ++i) {
      Watcher* watcher = all.watchers[i].load(std::memory_order_acquire);
      std::size_t held = watcher == nullptr ? 0 : watcher->holders_.load(std::memory_order_relaxed);
      if (held < fewest) {
        index = i;
        fewest = held;
      }
    }
    Watcher* watcher = all.watchers[index].load(std::memory_order_acquire);
    if (watcher == nullptr) {
      watcher = new Watcher(index);
      if (watcher->fd_ < 0) {
        delete watcher;
        all.count = index;
        watcher = &At(0);
      } else {
        // Published with the sockets of the moment in its set, so that none is watched by
        // some watchers only.
        std::lock_guard sockets(all.socketsLock);
        watcher->AddSockets(all.sockets);
        all.watchers[index].store(watcher, std::memory_order_release);
      }
    }
    watcher->holders_.fetch_add(1, std::memory_order_relaxed);
    return *watcher;
  }

  explicit Watcher(std::size_t index) : index_(index) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    MakeSet();
  }

  // The epoll set with the inotify instance in it, or none (-1) when it cannot be made.
  void MakeSet() noexcept {
    int set = fd_ >= 0 ? epoll_create1(EPOLL_CLOEXEC) : -1;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = kInotifyTag;
    if (set >= 0 && epoll_ctl(set, EPOLL_CTL_ADD, fd_, &event) != 0) {
      close(set);
      set = -1;
    }
    epoll_.store(set, std::memory_order_relaxed);
  }

  // A child of fork() shares the parent's inotify instance and epoll set: reading from them
  // would take the parent's notices. The child starts over with an instance and a set of its
  // own, in which it watches no socket: one watched from now on might miss this set.
  void ResetAfterFork() {
    if (!forked_.load(std::memory_order_relaxed)) return;
    if (fd_ >= 0) close(fd_);
    int set = epoll_.load(std::memory_order_relaxed);
    if (set >= 0) close(set);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    socketsComplete_.store(false, std::memory_order_release);
    MakeSet();
    LoseAll();
    forked_.store(false, std::memory_order_relaxed);
  }

  void LoseAll() {
    for (auto& [path, watched] : paths_) Lose(watched);
    paths_.clear();
    directories_.clear();
    byDirectory_.clear();
  }

  static void Bump(WatchedPath* watched) {
    watched->generation.fetch_add(1, std::memory_order_acq_rel);
  }
  static void Lose(WatchedPath* watched) {
    watched->lost.store(true, std::memory_order_release);
    Bump(watched);
  }

  WatchedPath* Start(const std::string& path) {
    if (created_ >= kMaxPaths) return nullptr;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<bool> holdsFile;
    if (!EntriesAlong(path, entries, holdsFile)) return nullptr;
    std::vector<int> descriptors;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::uint32_t mask = kNameEvents | (holdsFile[i] ? kContentEvents : 0);
      int wd = WatchDirectory(entries[i].first, mask);
      if (wd < 0) return nullptr;
      descriptors.push_back(wd);
    }
    auto* watched = new WatchedPath;
    watched->watcher = index_;
    watched->path = path;
    ++created_;
    for (std::size_t i = 0; i < entries.size(); ++i)
      directories_[descriptors[i]].names.emplace(entries[i].second, watched);
    return watched;
  }

  int WatchDirectory(const std::string& path, std::uint32_t mask) {
    auto known = byDirectory_.find(path);
    if (known != byDirectory_.end()) {
      Directory& directory = directories_[known->second];
      if ((directory.mask & mask) == mask) return known->second;
      int wd = inotify_add_watch(fd_, path.c_str(), mask | IN_ONLYDIR | IN_MASK_ADD);
      if (wd != known->second) return -1;
      directory.mask |= mask;
      return wd;
    }
    if (!LocalFileSystem(path)) return -1;
    int wd = inotify_add_watch(fd_, path.c_str(), mask | IN_ONLYDIR);
    if (wd < 0) return -1;
    // The same directory under a path met before (through a link): one watch serves both.
    auto [it, fresh] = directories_.try_emplace(wd);
    if (!fresh) byDirectory_.erase(it->second.path);
    it->second.path = path;
    it->second.mask |= mask;
    byDirectory_[path] = wd;
    return wd;
  }

  void DrainLocked() noexcept {
    if (fd_ < 0) return;
    draining_.fetch_add(1, std::memory_order_seq_cst);
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN) {
          // The instance is unusable: nothing is vouched for from now on.
          close(fd_);
          fd_ = -1;
          LoseAll();
        }
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        Apply(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    draining_.fetch_sub(1, std::memory_order_seq_cst);
  }

  void Apply(const inotify_event& event) noexcept {
    if (event.mask & IN_Q_OVERFLOW) {
      for (auto& [path, watched] : paths_) Bump(watched);
      return;
    }
    auto it = directories_.find(event.wd);
    if (it == directories_.end()) return;
    Directory& directory = it->second;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      // The directory itself is gone or elsewhere: its path now names something else.
      for (auto& [name, watched] : directory.names) Lose(watched);
      if (!(event.mask & IN_IGNORED)) inotify_rm_watch(fd_, event.wd);
      byDirectory_.erase(directory.path);
      directories_.erase(it);
      return;
    }
    if (event.len == 0) return;
    // Into a buffer of the watcher's own: reading notices takes no memory once it has grown.
    name_.assign(event.name);
    auto [first, last] = directory.names.equal_range(name_);
    for (auto match = first; match != last; ++match) Bump(match->second);
  }

  const std::size_t index_;
  std::mutex mutex_;
  int fd_ = -1;
  std::atomic<int> epoll_{-1};
  std::atomic<bool> socketsComplete_{true};  // every watched socket is in the set
  std::atomic<int> draining_{0};
  std::atomic<bool> forked_{false};
  std::atomic<std::size_t> holders_{0};  // living threads that take their stamps from it
  std::size_t created_ = 0;
  std::unordered_map<std::string, WatchedPath*> paths_;
  std::unordered_map<int, Directory> directories_;
  std::unordered_map<std::string, int> byDirectory_;
  std::string name_;  // the name of the notice being applied
};

}  // namespace

FileStamp WatchFile(const std::string& path) {
  FileStamp stamp;
  stamp.path_ = Watcher::OfThisThread().Watch(path, stamp.generation_);
  return stamp;
}

namespace {

bool Vouches(const WatchedPath* path, std::uint64_t generation) {
  return !path->lost.load(std::memory_order_acquire) &&
         path->generation.load(std::memory_order_acquire) == generation;
}

// The scope's look at `watcher`, the first one at it in the scope.
Look LookInScope(detail::FileWatchScopeState& scope, Watcher& watcher) noexcept {
  scope.looked |= std::uint32_t{1} << watcher.index();
  Look look = watcher.LookAndApply();
  if (!scope.sawSockets) {
    scope.sawSockets = true;
    scope.readySockets = look.readySockets;
  }
  return look;
}

}  // namespace

bool UntouchedSinceStampIgnoringScope(const FileStamp& stamp) noexcept {
  if (stamp.path_ == nullptr) return false;
  Watcher::At(stamp.path_->watcher).LookAndApply();
  return Vouches(stamp.path_, stamp.generation_);
}

namespace {

// Whether the watcher numbered `watcher` is the calling thread's, dealing the thread one when
// it has none yet. Asked at every check: once the thread has one, this is a compare.
bool IsThisThreads(std::size_t watcher) noexcept {
  if (watcher == detail::t_fileWatchScope.ownWatcher) return true;
  try {
    return watcher == Watcher::OfThisThread().index();
  } catch (...) {
    return true;  // no watcher could be dealt to this thread: there is none to move to
  }
}

}  // namespace

bool OfThisThread(const FileStamp& stamp) noexcept {
  return stamp.path_ == nullptr || IsThisThreads(stamp.path_->watcher);
}

void KeepOnThisThread(FileStamp& stamp) noexcept {
  if (stamp.path_ == nullptr || IsThisThreads(stamp.path_->watcher)) return;
  try {
    FileStamp fresh = WatchFile(stamp.path_->path);
    if (fresh.path_ != nullptr && UntouchedSinceStampIgnoringScope(stamp)) stamp = fresh;
  } catch (...) {
    // Memory ran out: the stamp keeps asking the other watcher, which is slower, not wrong.
  }
}

bool UntouchedSinceStamp(const FileStamp& stamp) noexcept {
  if (stamp.path_ == nullptr) return false;
  detail::FileWatchScopeState& scope = detail::t_fileWatchScope;
  if (scope.depth > 0) {
    // Every notice pending when the scope first asked this watcher has been applied since.
    std::uint32_t bit = std::uint32_t{1} << stamp.path_->watcher;
    if (!(scope.looked & bit)) LookInScope(scope, Watcher::At(stamp.path_->watcher));
    return Vouches(stamp.path_, stamp.generation_);
  }
  return UntouchedSinceStampIgnoringScope(stamp);
}

bool UntouchedSinceStampKeptHere(FileStamp& stamp) noexcept {
  if (!UntouchedSinceStamp(stamp)) return false;
  if (stamp.path_->watcher != detail::t_fileWatchScope.ownWatcher) KeepOnThisThread(stamp);
  return true;
}

namespace detail {

void LookAsScopeOpens(FileWatchScopeState& scope) noexcept {
  if (scope.ownWatcher != SIZE_MAX) LookInScope(scope, Watcher::At(scope.ownWatcher));
}

}  // namespace detail

std::uint64_t WatchSocket(int socket) noexcept {
  if (socket < 0) return 0;
  try {
    return Watcher::StartWatching(socket);
  } catch (...) {
    return 0;  // the watchers' set could not be made
  }
}

void UnwatchSocket(std::uint64_t watch) noexcept {
  if (watch == 0) return;
  Watcher::StopWatching(watch);
}

bool SocketQuiet(std::uint64_t watch) noexcept {
  std::size_t slot = Watcher::SlotOf(watch);
  if (slot == kMaxSockets) return false;
  std::uint32_t ready = 0;
  detail::FileWatchScopeState& scope = detail::t_fileWatchScope;
  if (scope.depth > 0 && scope.sawSockets) {
    ready = scope.readySockets;
  } else {
    try {
      Watcher& mine = Watcher::OfThisThread();
      ready = scope.depth > 0 ? LookInScope(scope, mine).readySockets
                              : mine.LookAndApply().readySockets;
    } catch (...) {
      return false;  // no watcher could be dealt to this thread
    }
  }
  return !(ready & (std::uint32_t{1} << slot));
}

}  // namespace qirra
