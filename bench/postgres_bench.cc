// The checks on PostgreSQL, on the server that the environment names (scripts/bench starts a
// throwaway one), each beside its libpq floor, with the round trips of each call counted
// (qirra::db::ServerRoundTrips for the library, the floor's own runs for the floor). A check
// and its floor are timed call by call in turn in one benchmark: its time is the library's,
// the counters floor_us (the floor's time per call), round_trips and floor_round_trips. Under
// the change signal a cached check makes no round trip and takes a fraction of its floor's
// time, so there each turn is a run of kNotifyCalls library calls beside one floor call:
// a host that checks a menu checks many entries at once, and a single call timed between two
// round trips of the floor would measure the caches that the round trip left cold, and the
// clock.
//
//   pg/cached_check/rows:<n>/<allowed|refused>/random_keys
//   pg/one_shot/groups:<g>/<allowed|refused>
//   pg/init_obj/groups:<g>
//   pg/registration/entries:<n>/first_run     into emptied tables (of a data source of its own)
//   pg/registration/entries:<n>/first_run/floor            the same rows and nodes, through
//                                                          libpq, each write its own transaction
//   pg/registration/entries:<n>/first_run/one_transaction  all of them in one transaction
//   pg/registration/entries:<n>/repeated_run  the unchanged catalogue again
//   pg/registration/entries:<n>/repeated_run/floor         its row and node lookups
//   pg_notify/...   the same checks on a data source with `changes = notify`
//
// A catalogue of checkPlugins/20 × checkMenus entries (1,000 when measured) is registered
// through the library on each of two data sources, with and without the change signal; the
// one-shot check of a user in as many groups as on SQLite (pg/one_shot/groups:10000) runs on a
// third data source of a wider catalogue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks.h"
#include "cached_loop.h"
#include "check_support.h"
#include "installation.h"
#include "libpq_floor.h"
#include "qirra/db.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

// The library calls of one turn of the cached check under the change signal (see above).
constexpr int kNotifyCalls = 64;

// What one data source's benchmarks share, filled once by MakePgData and read-only afterwards.
// `allowed` and `refused` are the keys that kManyGroupsUser holds and does not hold, `fewAllowed`
// those of kFewGroupsUser, and `manyGroups` is the number of functions granted to kManyGroupsUser,
// against which InitObjFloor checks its load.
struct PgData {
  std::string dsn;
  PgServer server;
  CatalogueShape shape;
  int manyGroups = 0;
  std::vector<CheckKey> allowed;
  std::vector<CheckKey> refused;
  std::vector<CheckKey> fewAllowed;
};

PgData MakePgData(const std::string& dsn, bool notify, CatalogueShape shape) {
  const Sizes& sizes = CurrentSizes();
  PgData data;
  data.dsn = dsn;
  data.server = *PgServerFromEnvironment();
  data.shape = shape;
  AddPostgresDataSource(dsn, data.server, notify);
  RegisterThroughLibrary(dsn, data.shape);
  std::vector<std::int32_t> held;
  std::vector<std::int32_t> few;
  for (int p = 1; p <= data.shape.plugins; ++p) {
    for (int m = 1; m <= data.shape.menus; ++m) {
      CheckKey key{PluginName(p), m, std::to_string(m)};
      bool granted = m <= sizes.grantedMenusPerPlugin;
      (granted ? data.allowed : data.refused).push_back(key);
      if (granted) held.push_back(FunctionNumber(p, m));
    }
    if (p <= sizes.fewGroups) {
      few.push_back(FunctionNumber(p, 1));
      data.fewAllowed.push_back({PluginName(p), 1, "1"});
    }
  }
  GrantFunctions(dsn, kManyGroupsUser, held);
  GrantFunctions(dsn, kFewGroupsUser, few);
  data.manyGroups = static_cast<int>(held.size());
  // Planned as at a settled site: the tables analyzed as init-db does, once they are full.
  PgExec(data.server, "ANALYZE zandrik_bench_" + dsn + ".wk_groups; ANALYZE zandrik_bench_" + dsn +
                          ".wk_memberships; ANALYZE zandrik_bench_" + dsn + ".\"FUN_PERMISSIONS\"");
  return data;
}

CatalogueShape UsualShape() {
  const Sizes& sizes = CurrentSizes();
  return {std::max(1, sizes.checkPlugins / 20), sizes.checkMenus};
}

const PgData& Plain() {
  static const PgData data = MakePgData("pg", false, UsualShape());
  return data;
}
const PgData& Notify() {
  static const PgData data = MakePgData("pg_notify", true, UsualShape());
  return data;
}
// A catalogue of checkPlugins × (grantedMenusPerPlugin + 1) entries, of which the user with
// many groups holds all but the last menu of each plug-in: as many groups as on SQLite.
const PgData& Wide() {
  const Sizes& sizes = CurrentSizes();
  static const PgData data =
      MakePgData("pg_wide", false, {sizes.checkPlugins, sizes.grantedMenusPerPlugin + 1});
  return data;
}
using Source = const PgData& (*)();

PgFloor FloorFor(const PgData& data) {
  return PgFloor(PgConninfo(data.server, data.dsn), data.server.login, data.server.password);
}

// The round trips per iteration since `before`.
double PerCall(std::uint64_t before, std::uint64_t after, benchmark::State& state) {
  // The cast comes before the division so that fractions survive: 50 trips in 100 iterations give
  // 0.5, not 0. Called after the timing loop, when iterations() is the number of iterations run.
  return static_cast<double>(after - before) / static_cast<double>(state.iterations());
}

// Times `libraryCalls` calls of the library and one of its floor at each iteration, the side
// that goes first alternating, so that a change of the machine's or the server's load while
// the benchmark runs touches both alike: a floor measured as a benchmark of its own, at
// another moment, met another machine (on a shared virtual machine the time of a round trip
// moves by half from minute to minute). The iteration's time is that of one library call; the
// floor's time per call and both sides' round trips per call are counters of the same run.
template <typename Library, typename Floor>
void TimePaired(benchmark::State& state, Library library, Floor floor,
                std::uint64_t (*floorTrips)(const void*), const void* floorObject,
                int libraryCalls = 1) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto& call, int times) {
    auto start = Clock::now();
    for (int n = 0; n < times; ++n) call();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double floorSeconds = 0;
  bool floorFirst = false;
  std::uint64_t libraryBefore = qirra::db::ServerRoundTrips();
  std::uint64_t floorBefore = floorTrips(floorObject);
  for (auto _ : state) {
    double libraryTime = 0;
    if (floorFirst) {
      floorSeconds += timed(floor, 1);
      libraryTime = timed(library, libraryCalls);
    } else {
      libraryTime = timed(library, libraryCalls);
      floorSeconds += timed(floor, 1);
    }
    floorFirst = !floorFirst;
    state.SetIterationTime(libraryTime / libraryCalls);
  }
  auto calls = static_cast<double>(state.iterations());
  state.counters["round_trips"] =
      PerCall(libraryBefore, qirra::db::ServerRoundTrips(), state) / libraryCalls;
  state.counters["floor_round_trips"] =
      static_cast<double>(floorTrips(floorObject) - floorBefore) / calls;
  state.counters["floor_us"] = floorSeconds * 1e6 / calls;
}

std::uint64_t FloorTrips(const void* floor) {
  return static_cast<const PgFloor*>(floor)->roundTrips();
}

void CachedCheck(benchmark::State& state, Source source, bool allowed) {
  const PgData& data = source();
  Installation::Get().Use(data.dsn);
  const std::vector<CheckKey>& keys = allowed ? data.allowed : data.refused;
  const int expected = allowed ? 1 : 0;
  CacheObject cache(kManyGroupsUser);
  if (!CachedAnswers(cache.get(), keys, expected)) {
    state.SkipWithError("a key does not answer as the data set says");
    return;
  }
  PgFloor floor = FloorFor(data);
  floor.Load(kManyGroupsUser);
  for (const CheckKey& key : keys) {
    if (floor.CachedCheck(key.plugin, key.menu) != expected) {
      state.SkipWithError("the floor does not answer as the data set says");
      return;
    }
  }
  std::vector<CString> names = PluginNames(keys);
  std::size_t i = 0;
  std::size_t j = 0;
  TimePaired(
      state,
      [&] {
        benchmark::DoNotOptimize(_FunPvIsFunExist(cache.get(), names[i], keys[i].menu));
        if (++i == keys.size()) i = 0;
      },
      [&] {
        benchmark::DoNotOptimize(floor.CachedCheck(keys[j].plugin, keys[j].menu));
        if (++j == keys.size()) j = 0;
      },
      FloorTrips, &floor, source == Notify ? kNotifyCalls : 1);
}

// Refused keys serve both users: they are menus above grantedMenusPerPlugin, while the few-groups
// user holds only menu 1, so they are refused to it as well as long as at least one menu a plug-in
// is granted.
const std::vector<CheckKey>& OneShotKeys(const PgData& data, AFX_LONG userId, bool allowed) {
  if (!allowed) return data.refused;
  return userId == kFewGroupsUser ? data.fewAllowed : data.allowed;
}

void OneShot(benchmark::State& state, Source source, AFX_LONG userId, bool allowed) {
  const PgData& data = source();
  Installation::Get().Use(data.dsn);
  const std::vector<CheckKey>& keys = OneShotKeys(data, userId, allowed);
  const int expected = allowed ? 1 : 0;
  if (!OneShotAnswers(userId, keys, expected)) {
    state.SkipWithError("a key does not answer as the data set says");
    return;
  }
  PgFloor floor = FloorFor(data);
  for (const CheckKey& key : keys) {
    if (floor.OneShot(userId, key.plugin, key.menuText) != expected) {
      state.SkipWithError("the floor does not answer as the data set says");
      return;
    }
  }
  std::vector<CString> names = PluginNames(keys);
  std::vector<CString> menus = MenuTexts(keys);
  std::size_t i = 0;
  std::size_t j = 0;
  TimePaired(
      state,
      [&] {
        benchmark::DoNotOptimize(_ZandrikFunIsExist(userId, names[i], menus[i]));
        if (++i == keys.size()) i = 0;
      },
      [&] {
        benchmark::DoNotOptimize(floor.OneShot(userId, keys[j].plugin, keys[j].menuText));
        if (++j == keys.size()) j = 0;
      },
      FloorTrips, &floor);
}

void InitObj(benchmark::State& state, Source source) {
  const PgData& data = source();
  Installation::Get().Use(data.dsn);
  CZandrikObj* obj = _FunPvCreate();
  if (_FunPvInitObj(obj, kManyGroupsUser) != 1) {
    state.SkipWithError("the user holds nothing");
    _FunPvDelete(obj);
    return;
  }
  PgFloor floor = FloorFor(data);
  floor.Load(kManyGroupsUser);
  if (static_cast<int>(floor.functions()) != data.manyGroups) {
    state.SkipWithError("the floor does not load what the data set says");
    _FunPvDelete(obj);
    return;
  }
  TimePaired(
      state, [&] { benchmark::DoNotOptimize(_FunPvInitObj(obj, kManyGroupsUser)); },
      [&] { floor.Load(kManyGroupsUser); }, FloorTrips, &floor);
  _FunPvDelete(obj);
}

// MakePgData has already registered this very shape on this source, so each timed _ZandrikInit
// meets a catalogue that is stored in full.
void RepeatedRegistration(benchmark::State& state, Source source) {
  const PgData& data = source();
  Installation& installation = Installation::Get();
  installation.Use(data.dsn);
  // The installation is shared and FirstRegistration points it at another source, so source,
  // catalogue and host are set again here instead of being taken as left over.
  installation.WriteCatalogue(data.shape);
  installation.EnterAsHost();
  std::uint64_t before = qirra::db::ServerRoundTrips();
  for (auto _ : state) _ZandrikInit();
  state.counters["round_trips"] = PerCall(before, qirra::db::ServerRoundTrips(), state);
}

// With kNone the walk only looks rows and nodes up, and throws when one is missing, so a data set
// that was not fully registered cannot pass as a fast run.
void RepeatedRegistrationFloor(benchmark::State& state, Source source) {
  const PgData& data = source();
  PgRegistrationFloor floor(PgConninfo(data.server, data.dsn), data.server.login,
                            data.server.password);
  std::uint64_t before = floor.roundTrips();
  for (auto _ : state) floor.Register(data.shape, FloorWrites::kNone);
  state.counters["round_trips"] = PerCall(before, floor.roundTrips(), state);
}

// A data source of `checks`'s server with its own tables, made once, for first runs.
std::string EmptySource(const PgData& checks, const std::string& suffix) {
  const std::string dsn = checks.dsn + suffix;
  // The library may call a benchmark function several times while it settles on an iteration
  // count, and both floor modes use the same source; the list keeps the source from being added
  // twice.
  static std::vector<std::string> made;
  if (std::find(made.begin(), made.end(), dsn) == made.end()) {
    AddPostgresDataSource(dsn, checks.server, checks.dsn == "pg_notify");
    made.push_back(dsn);
  }
  return dsn;
}

// Times `registration` (which gives the round trips it made) once per iteration, into tables
// emptied untimed before each; then checks that they hold the catalogue.
template <typename Registration>
void TimeFirstRuns(benchmark::State& state, const PgData& checks, const std::string& dsn,
                   Registration registration) {
  // The same schema naming as in MakePgData, which PgExec needs spelled out. FUN_PERMISSIONS is
  // quoted in the statement because PostgreSQL folds unquoted names to lower case.
  const std::string schema = "zandrik_bench_" + dsn;
  std::uint64_t trips = 0;
  for (auto _ : state) {
    // The code sequences are emptied with the rest, so that each run generates its node codes from
    // the start, as a first run does.
    PgExec(checks.server, "TRUNCATE " + schema + ".\"FUN_PERMISSIONS\", " + schema +
                              ".wk_memberships, " + schema + ".wk_groups, " + schema +
                              ".wk_code_sequences RESTART IDENTITY");
    auto start = std::chrono::steady_clock::now();
    trips += registration();
    // Gives the library seconds measured by hand, which it uses only for benchmarks registered
    // with UseManualTime.
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["round_trips"] =
      static_cast<double>(trips) / static_cast<double>(state.iterations());
  const CatalogueShape& shape = checks.shape;
  // One node for each entry, plug-in and class, and one root: 50 plug-ins of 20 menus in 5 classes
  // make 1,000 + 50 + 5 + 1 = 1,056. As each iteration empties the tables, this checks what the
  // last one wrote.
  std::int64_t nodes = shape.entries() + shape.plugins + shape.classes() + 1;
  if (PgCountRows(checks.server, dsn, "\"FUN_PERMISSIONS\"") != shape.entries() ||
      PgCountRows(checks.server, dsn, "wk_groups") != nodes)
    state.SkipWithError("the tables do not hold the catalogue");
}

// A first registration into empty tables.
void FirstRegistration(benchmark::State& state, Source source) {
  // Runs on a source of its own, because TimeFirstRuns truncates the tables and the other
  // benchmarks still need the rows and grants of `checks`.
  const PgData& checks = source();
  const std::string dsn = EmptySource(checks, "_registration");
  Installation& installation = Installation::Get();
  installation.Use(dsn);
  installation.WriteCatalogue(checks.shape);
  installation.EnterAsHost();
  TimeFirstRuns(state, checks, dsn, [] {
    std::uint64_t before = qirra::db::ServerRoundTrips();
    _ZandrikInit();
    return qirra::db::ServerRoundTrips() - before;
  });
}

// `writes` selects one transaction a write or one for all. The floor is made once, before any
// timing, and serves all iterations.
void FirstRegistrationFloor(benchmark::State& state, Source source, FloorWrites writes) {
  const PgData& checks = source();
  const std::string dsn = EmptySource(checks, "_registration_floor");
  PgRegistrationFloor floor(PgConninfo(checks.server, dsn), checks.server.login,
                            checks.server.password);
  TimeFirstRuns(state, checks, dsn, [&] {
    std::uint64_t before = floor.roundTrips();
    floor.Register(checks.shape, writes);
    return floor.roundTrips() - before;
  });
}

void RegisterOn(const std::string& prefix, Source source, bool withFloors) {
  const Sizes& sizes = CurrentSizes();
  std::string rows = std::to_string(std::max(1, sizes.checkPlugins / 20) * sizes.checkMenus);
  // Each check is timed beside its floor in the same run (TimePaired).
  auto add = [&](const std::string& name, auto function, auto... arguments) {
    return benchmark::RegisterBenchmark((prefix + name).c_str(), function, source, arguments...)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  };
  for (bool allowed : {true, false}) {
    benchmark::internal::Benchmark* check =
        add("/cached_check/rows:" + rows + (allowed ? "/allowed" : "/refused") + "/random_keys",
            CachedCheck, allowed);
    // A turn under the change signal lasts kNotifyCalls checks and a round trip while its
    // manual time is one check's: left to itself, the run would last a hundred times as long.
    if (source == Notify) check->Iterations(4000);
  }
  int many = std::max(1, sizes.checkPlugins / 20) * sizes.grantedMenusPerPlugin;
  int few = std::min(sizes.fewGroups, std::max(1, sizes.checkPlugins / 20));
  add("/one_shot/groups:" + std::to_string(few) + "/allowed", OneShot, kFewGroupsUser, true);
  add("/one_shot/groups:" + std::to_string(few) + "/refused", OneShot, kFewGroupsUser, false);
  add("/one_shot/groups:" + std::to_string(many) + "/allowed", OneShot, kManyGroupsUser, true);
  add("/init_obj/groups:" + std::to_string(many), InitObj);
  if (source == Plain) {
    const std::string wide = std::to_string(sizes.checkPlugins * sizes.grantedMenusPerPlugin);
    for (bool allowed : {true, false})
      benchmark::RegisterBenchmark(
          (prefix + "/one_shot/groups:" + wide + (allowed ? "/allowed" : "/refused")).c_str(),
          OneShot, Wide, kManyGroupsUser, allowed)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
  }
  const std::string registration = prefix + "/registration/entries:" + rows;
  benchmark::RegisterBenchmark((registration + "/first_run").c_str(), FirstRegistration, source)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((registration + "/repeated_run").c_str(), RepeatedRegistration,
                               source)
      ->Unit(benchmark::kMillisecond);
  if (!withFloors) return;
  benchmark::RegisterBenchmark((registration + "/first_run/floor").c_str(), FirstRegistrationFloor,
                               source, FloorWrites::kEachOwnTransaction)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((registration + "/first_run/one_transaction").c_str(),
                               FirstRegistrationFloor, source, FloorWrites::kOneTransaction)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((registration + "/repeated_run/floor").c_str(),
                               RepeatedRegistrationFloor, source)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterPostgresBenchmarks() {
  if (!PgServerFromEnvironment()) return;
  RegisterOn("pg", Plain, true);
  RegisterOn("pg_notify", Notify, true);
}

}  // namespace zandrik::bench
