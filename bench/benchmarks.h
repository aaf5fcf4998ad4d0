// The benchmark groups, registered by main() once the sizes of the run are known.
#pragma once

namespace zandrik::bench {

void RegisterCheckBenchmarks();
void RegisterRegistrationBenchmarks();
void RegisterScaleBenchmarks();

}  // namespace zandrik::bench
