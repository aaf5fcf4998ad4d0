// Registration on SQLite with a fault at point after point: a VFS shim fails the Nth write,
// sync, lock or open of the process with SQLITE_IOERR, SQLITE_FULL or SQLITE_BUSY. After each
// faulted run: no node under a missing parent, no key twice, what was written is part of what
// one clean run writes (codes included), a run that says it failed nothing left nothing out;
// and a second run without faults ends in exactly the state of one clean run.
//
// Every point in turn costs a run for each point a run makes, so the suite sweeps every point
// of a small catalogue, and every 97th point of a catalogue of a few hundred entries;
// ZANDRIK_FAULT_EVERY_POINT=1 sweeps every point of both (minutes in a debug build).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/registration.h"
#include "fault_vfs.h"
#include "generated_catalogue.h"
#include "permission_world.h"
#include "qirra/ado.h"
#include "qirra/db.h"
#include "qirra/wk.h"
#include "registry_view.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::Fault;
using qirra::db::testing::FaultPoint;
using qirra::db::testing::FaultVfs;

struct Sweep {
  const char* name;
  int classes, plugins, entries;
  std::int64_t stride;  // every how many points a fault is dealt
  int all() const { return classes * plugins * entries; }
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

class WriteFaultTest : public ::testing::TestWithParam<Sweep> {
 protected:
  void SetUp() override {
    vfs_ = std::make_unique<FaultVfs>();
    qirra::db::DropIdleConnections();  // every connection from here on goes through the shim
    {
      // Thousands of runs, each ending with a checkpoint that syncs the file: in memory where
      // the system offers it, as the faults are dealt above the file system anyway.
      std::error_code error;
      bool shm = std::filesystem::is_directory("/dev/shm", error);
      ScopedEnv inMemory("TMPDIR", shm ? "/dev/shm" : std::getenv("TMPDIR"));
      world_ = std::make_unique<PermissionWorld>(Backend::kSqlite);
    }
    world().dir().Write(
        "XMLS/FUN_LIST.XML",
        GeneratedCatalogue(GetParam().classes, GetParam().plugins, GetParam().entries));
  }
  void TearDown() override {
    world_.reset();
    qirra::db::DropIdleConnections();
    vfs_.reset();
    EXPECT_EQ(_AdoLiveAreaCount(), 0) << "a table handle was left open";
    EXPECT_EQ(_wkLiveHandleCount(), 0) << "a directory handle was left alive";
  }

  PermissionWorld& world() { return *world_; }

  // Empties what registration writes in "perm", outside the count.
  void Empty() {
    vfs_->Disarm();
    std::unique_ptr<qirra::db::testing::RawDatabase> raw =
        qirra::db::testing::RawDatabase::Open(world().store());
    for (const char* table : {"\"FUN_PERMISSIONS\"", "wk_groups", "wk_code_sequences"})
      raw->Text(std::string("DELETE FROM ") + table);
  }

  // One run on fresh connections, so that every run makes the same operations until its fault.
  RegistrationResult Register() {
    qirra::db::DropIdleConnections();
    return RunRegistration();
  }

  std::unique_ptr<FaultVfs> vfs_;
  std::unique_ptr<PermissionWorld> world_;
};

TEST_P(WriteFaultTest, AFaultAtEveryPointLeavesASoundStateThatARerunCompletes) {
  // A clean run in a data source of its own: what every faulted run is measured against, and
  // how many operations a run makes.
  world().AddDataSource("clean");
  world().NameDataSource("clean");
  vfs_->Disarm();
  ASSERT_FALSE(Register().failed);
  const std::int64_t points = vfs_->counted();
  const RegistrationState clean = ReadState("clean");
  ASSERT_EQ(clean.rows.size(), static_cast<std::size_t>(GetParam().all()));
  const char* everyPoint = std::getenv("ZANDRIK_FAULT_EVERY_POINT");
  const std::int64_t stride =
      everyPoint != nullptr && std::string(everyPoint) == "1" ? 1 : GetParam().stride;
  world().NameDataSource(PermissionWorld::kDataSource);

  constexpr std::array<Fault, 3> kFaults = {Fault::kIoError, Fault::kDiskFull, Fault::kBusy};
  std::array<int, 4> injected{};  // by FaultPoint
  int failedRuns = 0;
  int runs = 0;
  for (std::int64_t nth = 1; nth <= points; nth += stride) {
    ++runs;
    Empty();
    vfs_->Arm(nth, kFaults[static_cast<std::size_t>(nth) % kFaults.size()]);
    RegistrationResult result = Register();
    const bool fired = vfs_->fired();
    const int code = vfs_->firedCode();
    vfs_->Disarm();
    std::string context = "fault " + std::to_string(nth) + " of " + std::to_string(points) +
                          " (SQLite code " + std::to_string(code) + ")";
    RegistrationState cut = ReadState(PermissionWorld::kDataSource);
    ExpectSoundPart(cut, clean, context);
    if (!result.failed) {
      EXPECT_EQ(cut, clean) << context << ": told success, left things out";
    }
    if (fired) ++injected[static_cast<std::size_t>(vfs_->firedAt())];
    if (result.failed) ++failedRuns;

    RegistrationResult rerun = Register();
    ASSERT_FALSE(rerun.failed) << context << ": the rerun failed at " << rerun.failedStep << " ("
                               << AfxDataFailureText(rerun.cause) << "), the faulted run "
                               << (result.failed ? "at " + result.failedStep : "succeeded");
    ASSERT_EQ(ReadState(PermissionWorld::kDataSource), clean) << context << ": the rerun";
    if (HasFailure()) break;
  }
  std::printf(
      "%d entries, %lld points, %d faulted runs: faults dealt to %d writes, %d syncs, %d locks, "
      "%d opens; %d runs told of a failure, every rerun completed\n",
      GetParam().all(), static_cast<long long>(points), runs, injected[0], injected[1], injected[2],
      injected[3], failedRuns);
}

INSTANTIATE_TEST_SUITE_P(Catalogues, WriteFaultTest,
                         ::testing::Values(Sweep{"every_point_of_24_entries", 2, 2, 6, 1},
                                           Sweep{"spread_over_240_entries", 2, 3, 40, 97}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrik::testing
