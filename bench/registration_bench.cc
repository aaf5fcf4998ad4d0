// Registration of generated catalogues through _ZandrikInit, beside its floors.
//
//   registration/entries:<n>/first_run                  into empty tables
//   registration/entries:<n>/first_run/floor            the same rows and nodes, each write its
//                                                       own transaction
//   registration/entries:<n>/first_run/one_transaction  all of them in one transaction
//   registration/entries:<n>/repeated_run               the unchanged catalogue again
//   registration/entries:<n>/repeated_run/floor         its row selections and node lookups
//
// A first run needs empty tables, so each iteration replaces the database untimed and only
// the registration itself is timed (manual time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "benchmarks.h"
#include "installation.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

constexpr char kFirstRunSource[] = "registration";
constexpr char kFirstRunFloorSource[] = "registration_floor";

CatalogueShape ShapeFor(int entries) {
  int menus = CurrentSizes().registrationMenus;
  return {entries / menus, menus};
}

// The rows and nodes that a catalogue of `shape` leaves: one row an entry, one node an
// entry, a plug-in and a class, and the root node.
bool HoldsShape(const std::string& path, const CatalogueShape& shape) {
  std::int64_t nodes = shape.entries() + shape.plugins + shape.classes() + 1;
  return CountRows(path, "FUN_PERMISSIONS") == shape.entries() &&
         CountRows(path, "wk_groups") == nodes;
}

template <typename Work>
double Seconds(Work&& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Finish(benchmark::State& state, const std::string& path, const CatalogueShape& shape) {
  if (!HoldsShape(path, shape)) state.SkipWithError("the tables do not hold the catalogue");
  state.SetItemsProcessed(state.iterations() * shape.entries());
}

void FirstRun(benchmark::State& state, int entries) {
  CatalogueShape shape = ShapeFor(entries);
  Installation& installation = Installation::Get();
  for (auto _ : state) {
    installation.CreateDataSource(kFirstRunSource);
    installation.Use(kFirstRunSource);
    installation.WriteCatalogue(shape);
    installation.EnterAsHost();
    state.SetIterationTime(Seconds([] { _ZandrikInit(); }));
  }
  Finish(state, installation.DatabasePath(kFirstRunSource), shape);
}

void FirstRunFloor(benchmark::State& state, int entries, FloorWrites writes) {
  CatalogueShape shape = ShapeFor(entries);
  Installation& installation = Installation::Get();
  std::string path = installation.DatabasePath(kFirstRunFloorSource);
  for (auto _ : state) {
    installation.CreateDataSource(kFirstRunFloorSource);
    state.SetIterationTime(Seconds([&] { RegisterFloor(path, shape, writes); }));
  }
  Finish(state, path, shape);
}

// A data source that holds the registered catalogue of `entries`, made once.
std::string RegisteredSource(int entries) {
  static std::set<int> registered;
  std::string dsn = "registered_" + std::to_string(entries);
  if (registered.insert(entries).second) {
    Installation::Get().CreateDataSource(dsn);
    RegisterThroughLibrary(dsn, ShapeFor(entries));
  }
  return dsn;
}

void RepeatedRun(benchmark::State& state, int entries) {
  CatalogueShape shape = ShapeFor(entries);
  std::string dsn = RegisteredSource(entries);
  Installation& installation = Installation::Get();
  installation.Use(dsn);
  installation.WriteCatalogue(shape);
  installation.EnterAsHost();
  for (auto _ : state) _ZandrikInit();
  Finish(state, installation.DatabasePath(dsn), shape);
}

void RepeatedRunFloor(benchmark::State& state, int entries) {
  CatalogueShape shape = ShapeFor(entries);
  std::string path = Installation::Get().DatabasePath(RegisteredSource(entries));
  for (auto _ : state) RegisterFloor(path, shape, FloorWrites::kNone);
  Finish(state, path, shape);
}

}  // namespace

void RegisterRegistrationBenchmarks() {
  const Sizes& sizes = CurrentSizes();
  for (int entries : sizes.registrationEntries) {
    std::string name = "registration/entries:" + std::to_string(entries);
    // Small catalogues are registered a few times per measurement, large ones once.
    int iterations = std::max(1, sizes.registrationBatch / entries);
    benchmark::RegisterBenchmark((name + "/first_run").c_str(), FirstRun, entries)
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/first_run/floor").c_str(), FirstRunFloor, entries,
                                 FloorWrites::kEachOwnTransaction)
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/first_run/one_transaction").c_str(), FirstRunFloor,
                                 entries, FloorWrites::kOneTransaction)
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/repeated_run").c_str(), RepeatedRun, entries)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/repeated_run/floor").c_str(), RepeatedRunFloor, entries)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace zandrik::bench
