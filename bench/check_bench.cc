// The check path: the cached check (_FunPvIsFunExist on a bound object) and the one-shot check
// (_ZandrikFunIsExist), each beside its floor.
//
//   cached_check/rows:<n>/<allowed|refused>/<one_key|random_keys:<k>>[/floor]
//   cached_check/rows:<n>/<allowed|refused>/one_key/c_interface   the same through zandrik_c.h
//   one_shot/groups:<g>/<allowed|refused>[/floor]
//   one_shot/groups:<g>/after_commit[/floor]      a commit to another table before every check
//   one_shot/groups:<g>/after_grant[/floor]       a commit to memberships before every check
//   one_shot/groups:<g>/after_new_group[/floor]   a group made before every check
//   one_shot/groups:<g>/after_group_change[/floor] a group's record changed before every check
//   one_shot/groups:<g>/users_in_turn:<u>[/floor] u users of g groups each, checked in turn
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "benchmarks.h"
#include "cached_loop.h"
#include "check_support.h"
#include "installation.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "zandrik.h"
#include "zandrik_c.h"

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
  CacheObject cache(kManyGroupsUser);
  if (!CachedAnswers(cache.get(), keys, allowed ? 1 : 0)) {
    state.SkipWithError("a key does not answer as the data set says");
    return;
  }
  TimeCachedChecks(state, cache.get(), keys);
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

// The cached check through the C interface's checker, which notes why at every call (the nine
// functions note nothing while ZANDRIK_LOG is unset): what a failure note costs a check that
// needs none, beside the case above.
void CachedCheckThroughC(benchmark::State& state, DataSource source, bool allowed) {
  const CheckDataSet& data = source();
  Installation::Get().Use(data.dsn);
  std::vector<CheckKey> keys = KeysFor(data, allowed, /*oneKey=*/true);
  zandrik_checker* checker = zandrik_checker_create();
  if (checker == nullptr || zandrik_checker_bind(checker, kManyGroupsUser) != 1 ||
      zandrik_checker_checkA(checker, keys[0].plugin.c_str(), keys[0].menu) != (allowed ? 1 : 0)) {
    zandrik_checker_free(checker);
    state.SkipWithError("the checker does not answer as the data set says");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(zandrik_checker_checkA(checker, keys[0].plugin.c_str(), keys[0].menu));
  state.SetItemsProcessed(state.iterations());
  zandrik_checker_free(checker);
}

// One-shot checks of one or more users in turn: the first user's next key, then the second
// user's, and so on. With `commits`, something is committed to the database before every
// check (outside the clock), so that no check finds the database as the one before left it.
struct Turn {
  AFX_LONG user;
  const std::vector<CheckKey>* keys;
};
using TurnsOf = std::function<std::vector<Turn>(const CheckDataSet&)>;

using Commits = std::optional<Committer::What>;

void OneShot(benchmark::State& state, const TurnsOf& turnsOf, int expected, Commits commits) {
  const CheckDataSet& data = ChecksData();
  Installation::Get().Use(data.dsn);
  std::vector<Turn> turns = turnsOf(data);
  std::vector<std::vector<CString>> names;
  std::vector<std::vector<CString>> menus;
  for (const Turn& turn : turns) {
    if (!OneShotAnswers(turn.user, *turn.keys, expected)) {
      state.SkipWithError("a key does not answer as the data set says");
      return;
    }
    names.push_back(PluginNames(*turn.keys));
    menus.push_back(MenuTexts(*turn.keys));
  }
  std::optional<Committer> committer;
  if (commits) committer.emplace(data.path, *commits);
  std::size_t t = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    if (committer) {
      state.PauseTiming();
      committer->Commit();
      state.ResumeTiming();
    }
    std::size_t k = i % turns[t].keys->size();
    benchmark::DoNotOptimize(_ZandrikFunIsExist(turns[t].user, names[t][k], menus[t][k]));
    if (++t == turns.size()) {
      t = 0;
      ++i;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void OneShotOnFloor(benchmark::State& state, const TurnsOf& turnsOf, int expected) {
  const CheckDataSet& data = ChecksData();
  std::vector<Turn> turns = turnsOf(data);
  OneShotFloor floor(data.path);
  for (const Turn& turn : turns) {
    for (const CheckKey& key : *turn.keys) {
      if (floor.Check(turn.user, key.plugin, key.menuText) != expected) {
        state.SkipWithError("the floor does not answer as the data set says");
        return;
      }
    }
  }
  std::size_t t = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const CheckKey& key = (*turns[t].keys)[i % turns[t].keys->size()];
    benchmark::DoNotOptimize(floor.Check(turns[t].user, key.plugin, key.menuText));
    if (++t == turns.size()) {
      t = 0;
      ++i;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The _FunPvInitObj floor with a commit before every load: the user's groups read afresh, as
// they are by a check that cannot know what the commit changed.
void InitObjFloorAfterCommit(benchmark::State& state, AFX_LONG userId, Committer::What what) {
  const CheckDataSet& data = ChecksData();
  FloorConnection connection(data.path);
  UserFunctionsFloor floor(connection);
  Committer committer(data.path, what);
  FunctionSet functions;
  for (auto _ : state) {
    state.PauseTiming();
    committer.Commit();
    state.ResumeTiming();
    floor.Load(userId, functions);
    benchmark::DoNotOptimize(functions.size());
  }
}

void RegisterOneShot(const std::string& name, const TurnsOf& turnsOf, int expected) {
  benchmark::RegisterBenchmark(name.c_str(), OneShot, turnsOf, expected, Commits())
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((name + "/floor").c_str(), OneShotOnFloor, turnsOf, expected)
      ->Unit(benchmark::kMicrosecond);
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
      if (oneKey)
        benchmark::RegisterBenchmark((name + "/c_interface").c_str(), CachedCheckThroughC, source,
                                     allowed)
            ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

void RegisterCheckBenchmarks() {
  const Sizes& sizes = CurrentSizes();
  RegisterCached(std::to_string(sizes.checkPlugins * sizes.checkMenus), ChecksData);
  RegisterCached(std::to_string(sizes.bigTableRows), BigTableData);

  int many = sizes.checkPlugins * sizes.grantedMenusPerPlugin;
  auto one = [](AFX_LONG user, const std::vector<CheckKey> CheckDataSet::*keys) {
    return TurnsOf([=](const CheckDataSet& data) {
      return std::vector<Turn>{{user, &(data.*keys)}};
    });
  };
  auto scale = [](std::size_t index, bool allowed) {
    return TurnsOf([=](const CheckDataSet& data) {
      const GroupedUser& user = data.scaleUsers.at(index);
      return std::vector<Turn>{{user.id, allowed ? &user.allowed : &data.refused}};
    });
  };
  RegisterOneShot("one_shot/groups:" + std::to_string(sizes.fewGroups) + "/allowed",
                  one(kFewGroupsUser, &CheckDataSet::fewAllowed), 1);
  RegisterOneShot("one_shot/groups:" + std::to_string(sizes.fewGroups) + "/refused",
                  one(kFewGroupsUser, &CheckDataSet::refused), 0);
  for (std::size_t k = 0; k < sizes.scaleGroups.size(); ++k) {
    std::string name = "one_shot/groups:" + std::to_string(sizes.scaleGroups[k]);
    RegisterOneShot(name + "/allowed", scale(k, true), 1);
    // The step at a size is seen in the allowed case; the refused one only at the largest.
    if (k + 1 == sizes.scaleGroups.size()) RegisterOneShot(name + "/refused", scale(k, false), 0);
  }
  std::string name = "one_shot/groups:" + std::to_string(many);
  RegisterOneShot(name + "/allowed", one(kManyGroupsUser, &CheckDataSet::allowed), 1);
  RegisterOneShot(name + "/refused", one(kManyGroupsUser, &CheckDataSet::refused), 0);
  // Something committed before every check: elsewhere, to the directory's memberships
  // (another user's), or to its groups (ones that the user is not in); the floor of each is
  // _FunPvInitObj's after the same commits.
  for (auto [suffix, what] : {std::pair{"/after_commit", Committer::What::kOwnTable},
                              std::pair{"/after_grant", Committer::What::kMemberships},
                              std::pair{"/after_new_group", Committer::What::kNewGroup},
                              std::pair{"/after_group_change", Committer::What::kGroupRecord}}) {
    benchmark::RegisterBenchmark((name + suffix).c_str(), OneShot,
                                 one(kManyGroupsUser, &CheckDataSet::allowed), 1, Commits(what))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + suffix + "/floor").c_str(), InitObjFloorAfterCommit,
                                 kManyGroupsUser, what)
        ->Unit(benchmark::kMicrosecond);
  }

  // Users of checkPlugins groups each, checked in turn: 1, 2, 8, 100 and all of them.
  std::vector<int> counts{1, 2, 8, 100, sizes.turnUsers};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  for (int users : counts) {
    if (users > sizes.turnUsers) continue;
    RegisterOneShot("one_shot/groups:" + std::to_string(sizes.checkPlugins) +
                        "/users_in_turn:" + std::to_string(users),
                    TurnsOf([=](const CheckDataSet& data) {
                      std::vector<Turn> turns;
                      for (int u = 0; u < users && u < std::ssize(data.turnUsers); ++u)
                        turns.push_back({data.turnUsers[static_cast<std::size_t>(u)].id,
                                         &data.turnUsers[static_cast<std::size_t>(u)].allowed});
                      return turns;
                    }),
                    1);
  }
}

}  // namespace zandrik::bench
