// Registration on a PostgreSQL server that stops in the middle of it: _ZandrikInit returns,
// what it wrote before stays, and a second run once the server is back leaves what one
// uninterrupted run leaves. Also: registration while the server is down, or with a password
// that it refuses, writes nothing.
//
// The tests stop and start a server of their own (scripts/pg-server), never the test run's
// shared one; they skip, as every PostgreSQL test does, when the run provides no server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/registration.h"
#include "generated_catalogue.h"
#include "outage_test.h"
#include "qirra/ado.h"
#include "qirra/module.h"
#include "qirra/wk.h"
#include "qirra/xml.h"
#include "registry_view.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

constexpr int kClasses = 4, kPlugins = 5, kEntries = 50;
constexpr std::size_t kAllEntries = kClasses * kPlugins * kEntries;

// The function tree as its keys tell it, whatever codes the directory handed out: a run that
// was cut off may have drawn codes it never used, so the same tree can carry other codes.
// Each group: level, key, name, address, type, and its parent's key.
std::vector<std::string> TreeByKeys(const std::vector<StoredGroup>& groups) {
  std::map<std::string, const StoredGroup*> byCode;
  for (const StoredGroup& group : groups) byCode[group.code] = &group;
  std::vector<std::string> tree;
  for (const StoredGroup& group : groups) {
    auto parent = byCode.find(ParentCode(group));
    std::string parentKey = parent == byCode.end() ? "<none>" : parent->second->workflowId;
    tree.push_back(std::to_string(group.level) + "|" + group.workflowId + "|" + group.name + "|" +
                   group.address + "|" + std::to_string(group.groupType) + "|" + parentKey);
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

class RegistrationOutageTest : public OutageTest {
 protected:
  void SetUp() override {
    OutageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    world_->dir().Write("XMLS/FUN_LIST.XML", GeneratedCatalogue(kClasses, kPlugins, kEntries));
  }

  void TearDown() override {
    OutageTest::TearDown();
    EXPECT_EQ(xmlLiveObjectCount(), 0) << "an XML object was left alive";
  }

  void CutOffMidway(const std::function<bool()>& stop, const std::function<bool()>& goOn,
                    std::chrono::seconds bound);

  // The rows of "perm" as counted from outside the library; -1 when they cannot be.
  long CountRows() {
    std::unique_ptr<qirra::db::testing::RawDatabase> raw =
        qirra::db::testing::RawDatabase::Open(world_->store());
    std::string count = raw->Text("SELECT count(*) FROM \"FUN_PERMISSIONS\"");
    return count.empty() || count[0] == '<' ? -1 : std::stol(count);
  }
};

// Runs a registration that `stop` cuts off midway and `goOn` ends, and checks that the call
// returns within `bound` of the stop, that the rows written before stay as one whole run
// writes them, and that a second run completes the catalogue.
void RegistrationOutageTest::CutOffMidway(const std::function<bool()>& stop,
                                          const std::function<bool()>& goOn,
                                          std::chrono::seconds bound) {
  // What one uninterrupted run leaves, in a data source of its own.
  world_->AddDataSource("whole");
  world_->NameDataSource("whole");
  _ZandrikInit();
  const std::vector<StoredRow> wholeRows = ReadRows("whole");
  const std::vector<std::string> wholeTree = TreeByKeys(ReadGroups("whole"));
  ASSERT_EQ(wholeRows.size(), kAllEntries);
  world_->NameDataSource(PermissionWorld::kDataSource);

  // The run that the server's stop cuts off, on a thread of the host's; the module file name
  // (and so the application directory) is set per thread.
  std::string host = world_->dir().File("host");
  std::thread registration([&host] {
    AfxModuleFileNameScope module(host.c_str());
    _ZandrikInit();
  });
  long seen = 0;
  for (int polls = 0; polls < 6000 && seen < 50; ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = CountRows();
  }
  ASSERT_TRUE(stop());
  auto stopped = std::chrono::steady_clock::now();
  registration.join();  // the call returns
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, bound);
  EXPECT_GE(seen, 50) << "the registration wrote too little to be stopped midway";

  ASSERT_TRUE(goOn());
  std::vector<StoredRow> cutRows = ReadRows();
  EXPECT_GE(cutRows.size(), static_cast<std::size_t>(seen));  // the rows written before stay
  EXPECT_LT(cutRows.size(), kAllEntries) << "the registration ended before the server stopped";
  for (const StoredRow& row : cutRows)  // each of them as the whole run writes it
    EXPECT_TRUE(std::binary_search(wholeRows.begin(), wholeRows.end(), row))
        << ::testing::PrintToString(row);

  _ZandrikInit();
  EXPECT_EQ(ReadRows(), wholeRows);
  EXPECT_EQ(TreeByKeys(ReadGroups()), wholeTree);
}

TEST_F(RegistrationOutageTest, AServerStoppedMidwayLeavesWhatWasWrittenAndASecondRunCompletes) {
  // A stopped server closes its sessions: the run ends at once.
  CutOffMidway([] { return server_->Pause(); }, [] { return server_->Resume(); },
               std::chrono::seconds(8));
}

TEST_F(RegistrationOutageTest, AServerStalledMidwayEndsTheRunAndASecondRunCompletes) {
  // A stalled one answers nothing: the step waiting for it gives up after the 5 s limit on a
  // command, and the rest of the call waits for it no more.
  CutOffMidway([] { return server_->Stall(); },
               [] {
                 bool goesOn = server_->GoOn();
                 PastTheProbeInterval();
                 return goesOn;
               },
               std::chrono::seconds(8));
}

// The server stopped, or stalled as a hung machine, at points drawn at random: each cut-off
// run says so and leaves a part of what a whole run writes, codes included, and the next run
// ends in exactly the whole run's state.
TEST_F(RegistrationOutageTest, AServerStoppedAtRandomPointsLeavesPartsThatARerunCompletes) {
  world_->AddDataSource("whole");
  world_->NameDataSource("whole");
  _ZandrikInit();
  const RegistrationState whole = ReadState("whole");
  ASSERT_EQ(whole.rows.size(), kAllEntries);
  world_->NameDataSource(PermissionWorld::kDataSource);

  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> point(10, static_cast<long>(kAllEntries) * 3 / 4);
  std::string host = world_->dir().File("host");
  for (int round = 0; round < 3; ++round) {
    const long stopAt = point(random);
    const bool stall = round == 1;  // one round on a server that stops answering
    std::string context = "seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                          (stall ? ", stalled" : ", stopped") + " at " + std::to_string(stopAt) +
                          " rows";
    {
      std::unique_ptr<qirra::db::testing::RawDatabase> raw =
          qirra::db::testing::RawDatabase::Open(world_->store());
      for (const char* table : {"\"FUN_PERMISSIONS\"", "wk_groups", "wk_code_sequences"})
        ASSERT_EQ(raw->Exec(std::string("DELETE FROM ") + table),
                  qirra::db::testing::RawResult::kOk);
    }
    RegistrationResult cut;
    std::thread registration([&host, &cut] {
      AfxModuleFileNameScope module(host.c_str());
      cut = RunRegistration();
    });
    long seen = 0;
    for (int polls = 0; polls < 6000 && seen < stopAt; ++polls) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      seen = CountRows();
    }
    ASSERT_TRUE(stall ? server_->Stall() : server_->Pause()) << context;
    registration.join();
    ASSERT_TRUE(server_->Resume()) << context;
    if (stall) PastTheProbeInterval();

    RegistrationState part = ReadState();
    ExpectSoundPart(part, whole, context);
    if (part.rows.size() < kAllEntries) {
      EXPECT_TRUE(cut.failed) << context << ": a cut-off run said it succeeded";
    }
    EXPECT_FALSE(RunRegistration().failed) << context;
    EXPECT_EQ(ReadState(), whole) << context;
    if (HasFailure()) break;
  }
}

TEST_F(RegistrationOutageTest, ARegistrationWhileTheServerIsDownWritesNothingAndReturns) {
  ASSERT_TRUE(server_->Pause());
  _ZandrikInit();
  ASSERT_TRUE(server_->Resume());
  EXPECT_TRUE(ReadRows().empty());
  EXPECT_TRUE(ReadGroups().empty());
}

TEST_F(RegistrationOutageTest, ARegistrationWithAPasswordTheServerRefusesWritesNothing) {
  // Small: every step tries to log in again, and the server takes its time to refuse.
  world_->dir().Write("XMLS/FUN_LIST.XML",
                      R"(<root><FunClass name="c" demo="d"><Plugin name="p" demo="P" ID="3">
                         <Menu name="one" ID="1"/><Menu name="two" ID="2"/>
                         </Plugin></FunClass></root>)");
  std::string wrong = world_->dir().Write("wrong.pw", "not the password\n");
  ASSERT_EQ(chmod(wrong.c_str(), 0600), 0);
  const qirra::db::testing::BackendStore& store = world_->store();
  world_->dir().Write("datasources.ini",
                      "[perm]\ndriver = postgresql\nconninfo = " + store.conninfo() +
                          "\nlogin = " + store.login() + "\npassword_file = " + wrong + "\n");
  _ZandrikInit();
  world_->dir().Write("datasources.ini", "[perm]\n" + store.Section());
  EXPECT_TRUE(ReadRows().empty());
  EXPECT_TRUE(ReadGroups().empty());
}

}  // namespace
}  // namespace zandrik::testing
