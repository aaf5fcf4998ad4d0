// The limit of the cached check: the work that it cannot do without, as the library does it.
// One epoll_wait without waiting on a set that holds an inotify instance (how a check sees at
// once that a settings file, the registry or a data source changed); one read of a commit mark
// from shared memory, as SQLite's log index keeps it (two copies of its 48-byte header, read and
// compared, then compared with the mark that what was kept was read under: how a check sees that
// nothing was committed); one probe of a flat table of records found by the filter text's hash
// (the table handle's selection memo: one slot and one record read, the key compared); and one
// probe of a flat table of function numbers (the cache object's map). Both tables hold as many
// keys as the random-key checks ask, at most half full. No cached check can cost less; the table
// shows each cached check beside it (at most twice the limit), and the threads' scaling beside
// the limit's own.
//
//   cached_check/limit
//   cached_check/parallel/limit/threads:<t>   each thread asks a set and tables of its own
#include <benchmark/benchmark.h>

#include "benchmarks.h"
#include "core_pinning.h"
#include "sizes.h"

#if defined(__linux__)
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data_sets.h"
#endif

namespace zandrik::bench {

#if defined(__linux__)
namespace {

// Slots for `keys` keys: a power of two, at most half of them used.
std::size_t SlotsFor(std::size_t keys) { return std::bit_ceil(2 * keys); }

// Records of a filter text and a row, found by the text's hash (open addressing).
class FilterTable {
 public:
  explicit FilterTable(const std::vector<std::string>& filters)
      : mask_(SlotsFor(filters.size()) - 1), slots_(mask_ + 1, kEmpty) {
    for (const std::string& filter : filters) {
      std::size_t slot = std::hash<std::string_view>{}(filter)&mask_;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & mask_;
      slots_[slot] = static_cast<std::uint32_t>(records_.size());
      records_.push_back(filter + std::string(16, 'r'));  // the key, then the row
      lengths_.push_back(filter.size());
    }
  }
  bool Find(std::string_view filter) const {
    std::size_t slot = std::hash<std::string_view>{}(filter)&mask_;
    for (; slots_[slot] != kEmpty; slot = (slot + 1) & mask_) {
      const std::uint32_t r = slots_[slot];
      if (lengths_[r] == filter.size() &&
          std::memcmp(records_[r].data(), filter.data(), filter.size()) == 0)
        return true;
    }
    return false;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::size_t mask_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::string> records_;
  std::vector<std::size_t> lengths_;
};

// Function numbers above 0, as the cache object's map keeps them (Fibonacci hashing).
class NumberTable {
 public:
  explicit NumberTable(const std::vector<std::int32_t>& numbers)
      : mask_(SlotsFor(numbers.size()) - 1), keys_(mask_ + 1, 0) {
    for (std::int32_t number : numbers) keys_[SlotOf(number)] = number;
  }
  bool Contains(std::int32_t number) const { return keys_[SlotOf(number)] == number; }

 private:
  std::size_t SlotOf(std::int32_t number) const {
    std::size_t slot = (static_cast<std::uint32_t>(number) * 0x9E3779B1u) & mask_;
    while (keys_[slot] != 0 && keys_[slot] != number) slot = (slot + 1) & mask_;
    return slot;
  }
  std::size_t mask_;
  std::vector<std::int32_t> keys_;
};

// A commit mark in shared memory, laid out as SQLite's log index keeps it: two copies of a
// 48-byte header, the second written before the first.
class SharedMark {
 public:
  static constexpr std::size_t kWords = 48 / sizeof(std::uint64_t);
  SharedMark() {
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    header_ = static_cast<std::uint64_t*>(page);
    for (std::size_t i = 0; i < 2 * kWords; ++i) header_[i] = 0x5A17 + i % kWords;
    Read(kept_);
  }
  ~SharedMark() {
    if (header_ != nullptr) munmap(header_, 4096);
  }
  SharedMark(const SharedMark&) = delete;
  SharedMark& operator=(const SharedMark&) = delete;
  bool valid() const { return header_ != nullptr; }

  // The first copy's words as acquire loads, the second's compared with them; then the mark
  // compared with the one kept.
  bool Read(std::uint64_t (&mark)[kWords]) const {
    for (std::size_t i = 0; i < kWords; ++i)
      mark[i] = std::atomic_ref<std::uint64_t>(header_[i]).load(std::memory_order_acquire);
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < kWords; ++i)
      differ |=
          std::atomic_ref<std::uint64_t>(header_[kWords + i]).load(std::memory_order_relaxed) ^
          mark[i];
    return differ == 0;
  }
  bool Unchanged() const {
    std::uint64_t mark[kWords];
    if (!Read(mark)) return false;
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < kWords; ++i) differ |= mark[i] ^ kept_[i];
    return differ == 0;
  }

 private:
  std::uint64_t* header_ = nullptr;
  std::uint64_t kept_[kWords] = {};
};

void Limit(benchmark::State& state) {
  // Watching the data set's directory, as the library watches the registry's.
  std::string directory = std::filesystem::path(ChecksData().path).parent_path().string();
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int set = epoll_create1(EPOLL_CLOEXEC);
  epoll_event watched{};
  watched.events = EPOLLIN;
  if (fd < 0 || set < 0 ||
      inotify_add_watch(fd, directory.c_str(), IN_CREATE | IN_DELETE | IN_MODIFY) < 0 ||
      epoll_ctl(set, EPOLL_CTL_ADD, fd, &watched) != 0) {
    if (fd >= 0) close(fd);
    if (set >= 0) close(set);
    state.SkipWithError("no inotify instance in an epoll set");
    return;
  }
  SharedMark mark;
  if (!mark.valid()) {
    close(set);
    close(fd);
    state.SkipWithError("no shared memory for the commit mark");
    return;
  }
  // As many filters and numbers as the random-key checks ask.
  std::vector<std::string> filters;
  std::vector<std::int32_t> numbers;
  for (int k = 0; k < CurrentSizes().randomKeys; ++k) {
    filters.push_back("PLUGINNAME = 'PLUGIN" + std::to_string(k % 200 + 1) + "' and MENUID = '" +
                      std::to_string(k / 200 + 1) + "'");
    numbers.push_back(FunctionNumber(k % 200 + 1, k / 200 + 1));
  }
  const FilterTable selections(filters);
  const NumberTable functions(numbers);
  std::size_t i = 0;
  epoll_event events[4];
  CorePin pin(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(epoll_wait(set, events, 4, 0));
    benchmark::DoNotOptimize(mark.Unchanged());
    benchmark::DoNotOptimize(selections.Find(filters[i]));
    benchmark::DoNotOptimize(functions.Contains(numbers[i]));
    if (++i == filters.size()) i = 0;
  }
  close(set);
  close(fd);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

void RegisterSystemCallLimit() {
  benchmark::RegisterBenchmark("cached_check/limit", Limit)->Unit(benchmark::kMicrosecond);
  benchmark::internal::Benchmark* parallel =
      benchmark::RegisterBenchmark("cached_check/parallel/limit", Limit);
  parallel->UseRealTime()->Unit(benchmark::kMicrosecond);
  for (int threads : CurrentSizes().threads) parallel->Threads(threads);
}
#else
void RegisterSystemCallLimit() {}  // the library asks the system otherwise there
#endif

}  // namespace zandrik::bench
