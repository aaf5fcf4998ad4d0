// zandrik_bench: every benchmark of the library beside its floor, in one binary, so that the
// ratios come from one run. `--zandrik_smoke` runs them on tiny data sets (the test suite's
// smoke run); every other argument is Google Benchmark's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "benchmarks.h"
#include "installation.h"
#include "sizes.h"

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
  bench::RegisterSystemCallLimit();
  bench::RegisterRegistrationBenchmarks();
#ifdef ZANDRIK_BENCH_CLI
  bench::RegisterStdinBenchmarks();
  bench::RegisterAdministrationBenchmarks();
  bench::RegisterMembershipAdminBenchmarks();
#endif
#ifdef ZANDRIK_BENCH_POSTGRESQL
  bench::RegisterPostgresBenchmarks();
#endif
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& failure) {
    // A data set that cannot be made: nothing measured means anything.
    std::fprintf(stderr, "%s\n", failure.what());
    bench::Installation::RunCleanups();
    benchmark::Shutdown();
    return 2;
  }
  bench::Installation::RunCleanups();
  benchmark::Shutdown();
  return 0;
}
