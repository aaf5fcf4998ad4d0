// The check path: the cached check (_FunPvIsFunExist on a bound object) and the one-shot check
// (_ZandrikFunIsExist), each beside its floor.
//
//   cached_check/rows:<n>/<allowed|refused>/<one_key|random_keys:<k>>[/floor]
//   one_shot/groups:<g>/<allowed|refused>[/floor]
#include <benchmark/benchmark.h>

#include <string>

#include "benchmarks.h"
#include "check_support.h"
#include "installation.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

using DataSource = const CheckDataSet& (*)();

std::vector<CheckKey> KeysFor(const CheckDataSet& data, bool allowed, bool oneKey) {
  const std::vector<CheckKey>& keys = allowed ? data.allowed : data.refused;
  if (oneKey) return {keys.front()};
  return keys;
}

void CachedCheck(benchmark::State& state, DataSource source, bool allowed, bool oneKey) {
  const CheckDataSet& data = source();
  Installation::Get().Use(data.dsn);
  std::vector<CheckKey> keys = KeysFor(data, allowed, oneKey);
  std::vector<CString> names = PluginNames(keys);
  CacheObject cache(kManyGroupsUser);
  if (!CachedAnswers(cache.get(), keys, allowed ? 1 : 0)) {
    state.SkipWithError("a key does not answer as the data set says");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(_FunPvIsFunExist(cache.get(), names[i], keys[i].menu));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_check"] = AllocationsPerCachedCheck(cache.get(), keys);
}

void CachedCheckOnFloor(benchmark::State& state, DataSource source, bool allowed, bool oneKey) {
  const CheckDataSet& data = source();
  std::vector<CheckKey> keys = KeysFor(data, allowed, oneKey);
  CachedCheckFloor floor(data.path, kManyGroupsUser);
  if (!FloorAnswers(floor, keys, allowed ? 1 : 0)) {
    state.SkipWithError("the floor does not answer as the data set says");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor.Check(keys[i].plugin, keys[i].menu));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_check"] = AllocationsPerFloorCheck(floor, keys);
}

void OneShot(benchmark::State& state, AFX_LONG userId, bool allowed) {
  const CheckDataSet& data = ChecksData();
  Installation::Get().Use(data.dsn);
  const std::vector<CheckKey>& keys =
      allowed ? (userId == kFewGroupsUser ? data.fewAllowed : data.allowed) : data.refused;
  if (!OneShotAnswers(userId, keys, allowed ? 1 : 0)) {
    state.SkipWithError("a key does not answer as the data set says");
    return;
  }
  std::vector<CString> names = PluginNames(keys);
  std::vector<CString> menus = MenuTexts(keys);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(_ZandrikFunIsExist(userId, names[i], menus[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void OneShotOnFloor(benchmark::State& state, AFX_LONG userId, bool allowed) {
  const CheckDataSet& data = ChecksData();
  const std::vector<CheckKey>& keys =
      allowed ? (userId == kFewGroupsUser ? data.fewAllowed : data.allowed) : data.refused;
  OneShotFloor floor(data.path);
  for (const CheckKey& key : keys) {
    if (floor.Check(userId, key.plugin, key.menuText) != (allowed ? 1 : 0)) {
      state.SkipWithError("the floor does not answer as the data set says");
      return;
    }
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor.Check(userId, keys[i].plugin, keys[i].menuText));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void RegisterCached(const std::string& rows, DataSource source) {
  const Sizes& sizes = CurrentSizes();
  for (bool allowed : {true, false}) {
    for (bool oneKey : {true, false}) {
      std::string name = "cached_check/rows:" + rows + (allowed ? "/allowed" : "/refused") +
                         (oneKey ? "/one_key" : "/random_keys:" + std::to_string(sizes.randomKeys));
      benchmark::RegisterBenchmark(name.c_str(), CachedCheck, source, allowed, oneKey)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((name + "/floor").c_str(), CachedCheckOnFloor, source, allowed,
                                   oneKey)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

void RegisterCheckBenchmarks() {
  const Sizes& sizes = CurrentSizes();
  RegisterCached(std::to_string(sizes.checkPlugins * sizes.checkMenus), ChecksData);
  RegisterCached(std::to_string(sizes.bigTableRows), BigTableData);

  struct User {
    AFX_LONG id;
    int groups;
  };
  int many = sizes.checkPlugins * sizes.grantedMenusPerPlugin;
  for (User user : {User{kFewGroupsUser, sizes.fewGroups}, User{kManyGroupsUser, many}}) {
    for (bool allowed : {true, false}) {
      std::string name =
          "one_shot/groups:" + std::to_string(user.groups) + (allowed ? "/allowed" : "/refused");
      benchmark::RegisterBenchmark(name.c_str(), OneShot, user.id, allowed)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((name + "/floor").c_str(), OneShotOnFloor, user.id, allowed)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace zandrik::bench
