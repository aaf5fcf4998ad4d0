/*
 * Times one cached check per iteration, cycling through the keys.
 */
#include "cached_loop.h"

#include <benchmark/benchmark.h>

#include <cstddef>

#include "check_support.h"
#include "zandrik.h"

namespace zandrik::bench {

void TimeCachedChecks(benchmark::State& state, CZandrikObj* obj,
                      const std::vector<CheckKey>& keys) {
  std::vector<CString> names = PluginNames(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    // `keys` must not be empty, since the first entry is read before the index is tested.
    benchmark::DoNotOptimize(_FunPvIsFunExist(obj, names[i], keys[i].menu));
    if (++i == keys.size()) i = 0;
  }
}

}  // namespace zandrik::bench
