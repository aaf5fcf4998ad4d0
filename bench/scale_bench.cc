// Scale: binding a cache object to users of few and of many groups, cached checks from
// several threads (each with its own cache object), and the memory that a cache object for a
// user of many groups takes.
//
//   init_obj/groups:<g>[/floor]
//   cached_check/parallel[/floor]/threads:<t>  checks per second of all threads together
//   memory/cache_object/groups:<g>             counters only: peak and retained bytes
//   memory/one_shot/groups:<g>                 the same for a thread's one-shot checks
// (The large table's cached checks and the one-shot check with many groups are among the
// check benchmarks.)
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "alloc_counter.h"
#include "benchmarks.h"
#include "check_support.h"
#include "core_pinning.h"
#include "installation.h"
#include "qirra/db.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

// Made before the threads start: the data set and the settings that name it.
void UseChecksData(const benchmark::State&) { Installation::Get().Use(ChecksData().dsn); }

void InitObj(benchmark::State& state, AFX_LONG userId) {
  UseChecksData(state);
  CacheObject cache(userId);
  if (cache.initResult() != 1) {
    state.SkipWithError("the user has no groups");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(_FunPvInitObj(cache.get(), userId));
}

void InitObjFloor(benchmark::State& state, AFX_LONG userId) {
  FloorConnection connection(ChecksData().path);
  UserFunctionsFloor floor(connection);
  FunctionSet functions;
  for (auto _ : state) {
    floor.Load(userId, functions);
    benchmark::DoNotOptimize(functions.size());
  }
}

// Each thread first asks every key once and checks the answers, as the single-thread check
// benchmarks do, so that the clock measures checks of a bound, used cache object (the floor's
// page cache is warm the same way); then it starts at its own place among the keys, so that
// threads do not check in step.
std::size_t StartFor(const benchmark::State& state, std::size_t keys) {
  return static_cast<std::size_t>(state.thread_index()) * 997 % keys;
}

void ThreadedCachedCheck(benchmark::State& state) {
  const std::vector<CheckKey>& keys = ChecksData().allowed;
  std::vector<CString> names = PluginNames(keys);
  CacheObject cache(kManyGroupsUser);
  if (!CachedAnswers(cache.get(), keys, 1)) {
    state.SkipWithError("a key does not answer as the data set says");
    return;
  }
  std::size_t i = StartFor(state, keys.size());
  CorePin pin(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(_FunPvIsFunExist(cache.get(), names[i], keys[i].menu));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void ThreadedCachedCheckFloor(benchmark::State& state) {
  const std::vector<CheckKey>& keys = ChecksData().allowed;
  CachedCheckFloor floor(ChecksData().path, kManyGroupsUser);
  if (!FloorAnswers(floor, keys, 1)) {
    state.SkipWithError("the floor does not answer as the data set says");
    return;
  }
  std::size_t i = StartFor(state, keys.size());
  CorePin pin(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(floor.Check(keys[i].plugin, keys[i].menu));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// Peak and retained heap bytes of a cache object for kManyGroupsUser, from _FunPvCreate on:
// after _FunPvInitObj, and after a round of checks has filled its connection's page cache.
// Idle pooled connections are closed first, so the object's own connection is counted.
void CacheObjectMemory(benchmark::State& state) {
  const CheckDataSet& data = ChecksData();
  Installation::Get().Use(data.dsn);
  if (!AllocationCountingAvailable()) {
    state.SkipWithError("this build cannot count allocations");
    return;
  }
  std::vector<CString> names = PluginNames(data.allowed);
  AllocationStats bound;
  AllocationStats checked;
  for (auto _ : state) {
    qirra::db::DropIdleConnections();
    AllocationProbe probe;
    CZandrikObj* obj = _FunPvCreate();
    _FunPvInitObj(obj, kManyGroupsUser);
    bound = probe.Snapshot();
    for (std::size_t i = 0; i < names.size(); ++i)
      benchmark::DoNotOptimize(_FunPvIsFunExist(obj, names[i], data.allowed[i].menu));
    checked = probe.Stop();
    _FunPvDelete(obj);
  }
  state.counters["peak_bytes"] = static_cast<double>(checked.peakBytes);
  state.counters["bound_bytes"] = static_cast<double>(bound.liveBytes);
  state.counters["bound_peak_bytes"] = static_cast<double>(bound.peakBytes);
  state.counters["checked_bytes"] = static_cast<double>(checked.liveBytes);
  state.counters["groups"] = data.manyGroups;
}

// What a thread keeps of the one-shot checks of the many-groups user and of every user checked
// in turn (their group lists): the peak during two rounds of checks and what the thread holds
// after them, in a thread of its own that starts with nothing kept.
void OneShotMemory(benchmark::State& state) {
  const CheckDataSet& data = ChecksData();
  Installation::Get().Use(data.dsn);
  if (!AllocationCountingAvailable()) {
    state.SkipWithError("this build cannot count allocations");
    return;
  }
  std::vector<std::pair<AFX_LONG, CheckKey>> checks{{kManyGroupsUser, data.allowed.front()}};
  for (const GroupedUser& user : data.turnUsers) checks.emplace_back(user.id, user.allowed.front());
  AllocationStats kept;
  for (auto _ : state) {
    qirra::db::DropIdleConnections();
    std::thread checker([&] {
      AllocationProbe probe;
      for (int round = 0; round < 2; ++round)
        for (const auto& [user, key] : checks)
          benchmark::DoNotOptimize(
              _ZandrikFunIsExist(user, CString(key.plugin), CString(key.menuText)));
      kept = probe.Stop();
    });
    checker.join();
  }
  state.counters["peak_bytes"] = static_cast<double>(kept.peakBytes);
  state.counters["kept_bytes"] = static_cast<double>(kept.liveBytes);
  state.counters["groups"] = data.manyGroups;
  state.counters["users"] = static_cast<double>(data.turnUsers.size());
}

}  // namespace

void RegisterScaleBenchmarks() {
  const Sizes& sizes = CurrentSizes();
  int many = sizes.checkPlugins * sizes.grantedMenusPerPlugin;
  std::vector<std::pair<AFX_LONG, int>> users{{kFewGroupsUser, sizes.fewGroups}};
  // The largest of the scale users (data_sets.h numbers them from kFirstScaleUser).
  if (!sizes.scaleGroups.empty())
    users.emplace_back(kFirstScaleUser + static_cast<AFX_LONG>(sizes.scaleGroups.size()) - 1,
                       sizes.scaleGroups.back());
  users.emplace_back(kManyGroupsUser, many);
  for (auto [user, groups] : users) {
    std::string name = "init_obj/groups:" + std::to_string(groups);
    benchmark::RegisterBenchmark(name.c_str(), InitObj, user)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/floor").c_str(), InitObjFloor, user)
        ->Unit(benchmark::kMicrosecond);
  }
  // Google Benchmark names these cached_check/parallel[/floor]/threads:<t>/real_time.
  benchmark::internal::Benchmark* parallel =
      benchmark::RegisterBenchmark("cached_check/parallel", ThreadedCachedCheck);
  benchmark::internal::Benchmark* parallelFloor =
      benchmark::RegisterBenchmark("cached_check/parallel/floor", ThreadedCachedCheckFloor);
  for (benchmark::internal::Benchmark* benchmark : {parallel, parallelFloor}) {
    benchmark->Setup(UseChecksData)->UseRealTime()->Unit(benchmark::kMicrosecond);
    for (int threads : sizes.threads) benchmark->Threads(threads);
  }
  benchmark::RegisterBenchmark(("memory/cache_object/groups:" + std::to_string(many)).c_str(),
                               CacheObjectMemory)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("memory/one_shot/groups:" + std::to_string(many)).c_str(),
                               OneShotMemory)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace zandrik::bench
