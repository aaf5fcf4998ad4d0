// Counting the process's heap allocations while a probe is active, for the benchmarks' memory
// figures and the test that the cached check takes no memory.
//
// Every malloc-family allocation of the process is seen, C++ `new` and SQLite's included: in
// an ordinary build the benchmark binary interposes malloc, calloc, realloc, free and the
// aligned allocators over glibc's; under AddressSanitizer or ThreadSanitizer, whose runtimes
// own malloc, the sanitizer's allocation hooks are used instead. With no probe active the
// interposed functions only forward, so timings are not disturbed.
//
// One probe at a time, process-wide: allocations of every thread count while it is active.
// A block freed during the probe that was allocated before it lowers the live byte count, so
// `liveBytes` is the net change and may be negative; `peakBytes` is the highest net change.
#pragma once

#include <cstdint>

namespace zandrik::bench {

struct AllocationStats {
  std::int64_t allocations = 0;  // malloc, calloc, realloc and aligned calls
  std::int64_t liveBytes = 0;    // net bytes allocated minus freed, by usable size
  std::int64_t peakBytes = 0;    // the highest net figure reached during the probe
};

// False when this build cannot see allocations (another allocator replaced malloc).
bool AllocationCountingAvailable();

// Counts from construction until Stop() (or destruction).
class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // What was seen so far; counting goes on.
  AllocationStats Snapshot() const;
  // Ends counting and returns what was seen; later calls return the same figures.
  AllocationStats Stop();

 private:
  bool active_;
  AllocationStats result_;
};

}  // namespace zandrik::bench
