// The limit of the cached check: the one system call that it must make, which asks an inotify
// instance whether notices are pending (FIONREAD). That call is how a check sees a changed
// data-source registry at once, so no cached check can cost less; the table shows each cached
// check beside it, and the threads' scaling beside the call's own.
//
//   cached_check/one_system_call
//   cached_check/parallel/one_system_call/threads:<t>   each thread asks an instance of its own
#include <benchmark/benchmark.h>

#include "benchmarks.h"
#include "sizes.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data_sets.h"
#endif

namespace zandrik::bench {

#if defined(__linux__)
namespace {

void OneSystemCall(benchmark::State& state) {
  // Watching the data set's directory, as the library watches the registry's.
  std::string directory = std::filesystem::path(ChecksData().path).parent_path().string();
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, directory.c_str(), IN_CREATE | IN_DELETE | IN_MODIFY) < 0) {
    if (fd >= 0) close(fd);
    state.SkipWithError("no inotify instance");
    return;
  }
  int pending = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ioctl(fd, FIONREAD, &pending));
    benchmark::DoNotOptimize(pending);
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

void RegisterSystemCallLimit() {
  benchmark::RegisterBenchmark("cached_check/one_system_call", OneSystemCall)
      ->Unit(benchmark::kMicrosecond);
  benchmark::internal::Benchmark* parallel =
      benchmark::RegisterBenchmark("cached_check/parallel/one_system_call", OneSystemCall);
  parallel->UseRealTime()->Unit(benchmark::kMicrosecond);
  for (int threads : CurrentSizes().threads) parallel->Threads(threads);
}
#else
void RegisterSystemCallLimit() {}  // the library asks the system otherwise there
#endif

}  // namespace zandrik::bench
