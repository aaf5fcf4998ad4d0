/*
 * Keeps process-wide allocation totals while a probe is open, fed by one of two sources chosen at
 * compile time: the sanitizer runtime's hooks, or malloc-family functions defined here that
 * forward to glibc. Both test the same flag before they touch the totals. A probe's constructor
 * zeroes the totals and then sets the flag; Stop() clears it, copies the totals and answers from
 * that copy afterwards. A second probe opened meanwhile would reset the first one's figures.
 */
#include "alloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZANDRIK_BENCH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZANDRIK_BENCH_SANITIZER_HOOKS 1
#endif
#endif

namespace zandrik::bench {
namespace {

// Relaxed atomics: the figures are read once the probe has stopped, and the threads that
// allocate meanwhile need no ordering among themselves.
std::atomic<bool> g_active{false};
std::atomic<std::int64_t> g_allocations{0};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void NoteAllocation(std::size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // fetch_add returns the value before the addition, so the bytes are added once more: 1000 live
  // and a block of 24 give 1024.
  std::int64_t live =
      g_live.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
      static_cast<std::int64_t>(bytes);
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads `peak`, so the loop ends once this thread stores its figure or
  // another has stored one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void NoteRelease(std::size_t bytes) {
  g_live.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

bool Active() { return g_active.load(std::memory_order_relaxed); }

}  // namespace
}  // namespace zandrik::bench

namespace bench = zandrik::bench;

#if defined(ZANDRIK_BENCH_SANITIZER_HOOKS)

// The sanitizers own malloc; they call these hooks for every allocation and release.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);

namespace {

void OnMalloc(const volatile void* pointer, std::size_t size) {
  if (pointer != nullptr && bench::Active()) bench::NoteAllocation(size);
}

void OnFree(const volatile void* pointer) {
  if (pointer != nullptr && bench::Active())
    bench::NoteRelease(__sanitizer_get_allocated_size(pointer));
}

const bool g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;

}  // namespace

bool bench::AllocationCountingAvailable() { return g_hooksInstalled; }

#else

// glibc's own allocator under the names that this binary takes over.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);
extern "C" void __libc_free(void* pointer);

namespace {

// Sizes are the usable ones, not those requested, because free() receives only a pointer and must
// subtract the same figure that was added. Nothing here may allocate, or malloc would call itself.
void* Noted(void* pointer) {
  if (pointer != nullptr && bench::Active()) bench::NoteAllocation(malloc_usable_size(pointer));
  return pointer;
}

void NoteFree(void* pointer) {
  if (pointer != nullptr && bench::Active()) bench::NoteRelease(malloc_usable_size(pointer));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Noted(__libc_malloc(size)); }

void* calloc(std::size_t count, std::size_t size) { return Noted(__libc_calloc(count, size)); }

void* realloc(void* pointer, std::size_t size) {
  // The old block's size is read before the call, since the block may be gone after it. A resize
  // that succeeds counts as one allocation and moves the live total by the difference.
  NoteFree(pointer);
  return Noted(__libc_realloc(pointer, size));
}

void free(void* pointer) {
  NoteFree(pointer);
  __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Noted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Noted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  // Zero fails the size test; 24 passes it, but 24 & 23 is 16, so it is no power of two. Errors
  // are returned, and `*out` is then left alone.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return ENOMEM;
  *out = Noted(pointer);
  return 0;
}

}  // extern "C"

bool bench::AllocationCountingAvailable() { return true; }

#endif

namespace zandrik::bench {

AllocationProbe::AllocationProbe() : active_(true) {
  g_allocations.store(0, std::memory_order_relaxed);
  g_live.store(0, std::memory_order_relaxed);
  g_peak.store(0, std::memory_order_relaxed);
  g_active.store(true, std::memory_order_seq_cst);
}

AllocationProbe::~AllocationProbe() { Stop(); }

AllocationStats AllocationProbe::Snapshot() const {
  if (!active_) return result_;
  return {g_allocations.load(std::memory_order_relaxed), g_live.load(std::memory_order_relaxed),
          g_peak.load(std::memory_order_relaxed)};
}

AllocationStats AllocationProbe::Stop() {
  if (!active_) return result_;
  g_active.store(false, std::memory_order_seq_cst);
  // `active_` must still be true here, or Snapshot() would return the empty `result_` instead of
  // the totals.
  result_ = Snapshot();
  active_ = false;
  return result_;
}

}  // namespace zandrik::bench
