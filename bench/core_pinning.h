// Threads of the threaded benchmarks on cores of their own: with ZANDRIK_BENCH_CORES set to a
// comma-separated list of core numbers (scripts/bench sets it to cores that it found idle),
// the benchmark's thread k runs on the list's core k for as long as the pin lives, so that the
// threads' scaling reports the library and not the other work on the machine. Without the
// variable, or with fewer cores listed than threads, nothing is pinned.
#pragma once

#include <memory>

namespace benchmark {
class State;
}

namespace zandrik::bench {

class CorePin {
 public:
  explicit CorePin(const benchmark::State& state);
  ~CorePin();  // the thread runs where it ran before
  CorePin(const CorePin&) = delete;
  CorePin& operator=(const CorePin&) = delete;

 private:
  struct Before;
  std::unique_ptr<Before> before_;
};

}  // namespace zandrik::bench
