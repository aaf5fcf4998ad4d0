/*
 * Pins the calling thread to one core from the environment's list and gives it back its former
 * core set at destruction. before_ is filled only once the pin has succeeded, so it also tells the
 * destructor whether there is anything to restore; off Linux neither step does anything.
 */
#include "core_pinning.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace zandrik::bench {

#if defined(__linux__)
struct CorePin::Before {
  cpu_set_t cores;
};

CorePin::CorePin(const benchmark::State& state) {
  const char* listed = std::getenv("ZANDRIK_BENCH_CORES");
  if (listed == nullptr) return;
  std::vector<int> cores;
  std::stringstream in(listed);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) cores.push_back(std::atoi(item.c_str()));
  // Keeps the index by thread_index() in range: "2,3" gives thread 1 core 3, but with three
  // threads none is pinned.
  if (static_cast<int>(cores.size()) < state.threads()) return;
  auto before = std::make_unique<Before>();
  if (pthread_getaffinity_np(pthread_self(), sizeof before->cores, &before->cores) != 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cores[static_cast<std::size_t>(state.thread_index())], &one);
  if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) before_ = std::move(before);
}

CorePin::~CorePin() {
  if (before_ != nullptr)
    pthread_setaffinity_np(pthread_self(), sizeof before_->cores, &before_->cores);
}
#else
struct CorePin::Before {};
CorePin::CorePin(const benchmark::State&) {}
CorePin::~CorePin() = default;
#endif

}  // namespace zandrik::bench
