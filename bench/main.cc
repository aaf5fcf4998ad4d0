// zandrik_bench: every benchmark of the library beside its floor, in one binary, so that the
// ratios come from one run. `--zandrik_smoke` runs them on tiny data sets (the test suite's
// smoke run); every other argument is Google Benchmark's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchmarks.h"
#include "sizes.h"

namespace zandrik::bench {
namespace {

Sizes g_sizes = MeasuredSizes();

}  // namespace

const Sizes& CurrentSizes() { return g_sizes; }
void SetCurrentSizes(const Sizes& sizes) { g_sizes = sizes; }

}  // namespace zandrik::bench

int main(int argc, char** argv) {
  namespace bench = zandrik::bench;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--zandrik_smoke") == 0)
      bench::SetCurrentSizes(bench::SmokeSizes());
    else
      arguments.push_back(argv[i]);
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

  bench::RegisterCheckBenchmarks();
  bench::RegisterScaleBenchmarks();
  bench::RegisterRegistrationBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
