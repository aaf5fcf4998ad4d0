// That the benchmarks measure what they say: the instrument counts, the floors do the library's
// work and answer as it does, and the cached check takes no memory beyond SQLite's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "check_support.h"
#include "data_sets.h"
#include "installation.h"
#include "qirra/memo.h"
#include "sizes.h"
#include "sqlite_floor.h"
#include "zandrik.h"

namespace zandrik::bench {
namespace {

class BenchTest : public ::testing::Test {
 protected:
  // Tiny data sets, made once for the whole run.
  static void SetUpTestSuite() { SetCurrentSizes(SmokeSizes()); }
};

TEST_F(BenchTest, TheAllocationCounterSeesMallocAndNew) {
  if (!AllocationCountingAvailable()) GTEST_SKIP() << "this build cannot count allocations";
  AllocationProbe probe;
  void* block = std::malloc(1000);
  auto* text = new std::string(2000, 'x');
  // Used, so that the compiler keeps the pair of calls.
  asm volatile("" : : "r"(block), "r"(text) : "memory");
  AllocationStats held = probe.Snapshot();
  std::free(block);
  delete text;
  AllocationStats after = probe.Stop();
  EXPECT_GE(held.allocations, 2);
  EXPECT_GE(held.liveBytes, 3000);
  EXPECT_GE(after.peakBytes, 3000);
  EXPECT_LE(after.liveBytes, held.liveBytes - 3000);
  AllocationProbe quiet;
  EXPECT_EQ(quiet.Stop().allocations, 0);
}

TEST_F(BenchTest, TheFloorsAnswerAsTheLibrary) {
  const CheckDataSet& data = ChecksData();
  Installation::Get().Use(data.dsn);
  CacheObject cache(kManyGroupsUser);
  ASSERT_EQ(cache.initResult(), 1);
  CachedCheckFloor floor(data.path, kManyGroupsUser);
  OneShotFloor oneShot(data.path);
  for (int allowed : {1, 0}) {
    for (const CheckKey& key : allowed ? data.allowed : data.refused) {
      SCOPED_TRACE(key.plugin + " " + key.menuText);
      EXPECT_EQ(_FunPvIsFunExist(cache.get(), CString(key.plugin), key.menu), allowed);
      EXPECT_EQ(floor.Check(key.plugin, key.menu), allowed);
      for (AFX_LONG user : {kManyGroupsUser, kFewGroupsUser}) {
        EXPECT_EQ(oneShot.Check(user, key.plugin, key.menuText),
                  _ZandrikFunIsExist(user, CString(key.plugin), CString(key.menuText)));
      }
    }
  }
  for (const CheckKey& key : data.fewAllowed)
    EXPECT_EQ(oneShot.Check(kFewGroupsUser, key.plugin, key.menuText), 1);
}

TEST_F(BenchTest, TheCachedCheckTakesNoMemoryBeyondSQLitesOwn) {
  if (!AllocationCountingAvailable()) GTEST_SKIP() << "this build cannot count allocations";
  // What the cached check finds in memory: the registry's kind, through its document, and the
  // selection's row.
  using qirra::Memo;
  for (Memo memo : {Memo::kSettings, Memo::kRegistry, Memo::kKind, Memo::kSelections})
    if (qirra::MemoOff(memo)) GTEST_SKIP() << "a memo of the cached check is off";
  const CheckDataSet& data = ChecksData();
  Installation::Get().Use(data.dsn);
  CacheObject cache(kManyGroupsUser);
  CachedCheckFloor floor(data.path, kManyGroupsUser);
  for (const std::vector<CheckKey>* keys : {&data.allowed, &data.refused}) {
    // The floor's allocations are SQLite's, for the same lookup.
    double floorAllocations = AllocationsPerFloorCheck(floor, *keys);
    EXPECT_LE(AllocationsPerCachedCheck(cache.get(), *keys), floorAllocations);
    EXPECT_LE(floorAllocations, 4.0) << "SQLite's own: the cursors and the value read";
  }
}

TEST_F(BenchTest, TheRegistrationFloorsWriteWhatTheImportWrites) {
  const CatalogueShape shape{12, 5};  // two classes, the second of two plug-ins
  Installation& installation = Installation::Get();
  installation.CreateDataSource("by_library");
  RegisterThroughLibrary("by_library", shape);
  std::string written = DumpRegistration(installation.DatabasePath("by_library"));
  ASSERT_NE(written.find("PLUGIN12|"), std::string::npos);

  for (auto [dsn, writes] : {std::pair{"by_floor", FloorWrites::kEachOwnTransaction},
                             std::pair{"by_floor_at_once", FloorWrites::kOneTransaction}}) {
    SCOPED_TRACE(dsn);
    installation.CreateDataSource(dsn);
    RegisterFloor(installation.DatabasePath(dsn), shape, writes);
    EXPECT_EQ(DumpRegistration(installation.DatabasePath(dsn)), written);
  }

  // The repeated run's floor finds every row and node that the import wrote, and writes none.
  EXPECT_NO_THROW(
      RegisterFloor(installation.DatabasePath("by_library"), shape, FloorWrites::kNone));
  RegisterThroughLibrary("by_library", shape);
  EXPECT_EQ(DumpRegistration(installation.DatabasePath("by_library")), written);
  installation.CreateDataSource("empty");
  EXPECT_ANY_THROW(RegisterFloor(installation.DatabasePath("empty"), shape, FloorWrites::kNone));
}

}  // namespace
}  // namespace zandrik::bench
