// Failover on PostgreSQL: a host given both servers of a primary and its streaming standby
// (host=a,b ... target_session_attrs=read-write) goes on when the primary stops and the
// standby is promoted, without a restart: a held cache object, the one-shot check and
// registration answer from the new primary and see the commits made there, plain and under
// the change signal, whose listening session is made again on the new primary and vouches
// for nothing kept from the old one.
//
// Each test starts a pair of its own (scripts/pg-server start --standby), never the test
// run's server; it skips, as every PostgreSQL test does, when the run provides no server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "permission_world.h"
#include "private_server.h"
#include "qirra/ado.h"
#include "qirra/db.h"
#include "qirra/memo.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::PrivatePgServer;

// Whether `check` gives `expected` within a few seconds: a commit of the process's own is seen
// once its notice reaches the process, typically within a network delay.
bool AnswersWithin(const std::function<int()>& check, int expected) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (check() != expected) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class FailoverTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!qirra::db::testing::PgServerFromEnvironment())
      GTEST_SKIP() << qirra::db::testing::kNoPgServer;
    if (signal() && MemosOfReadsOff())
      GTEST_SKIP() << "the change signal vouches for memos, and they are off";
    pair_ = std::make_unique<PrivatePgServer>("--standby");
    ASSERT_EQ(pair_->problem(), "");
    world_ = std::make_unique<PermissionWorld>(pair_->failover());
    if (signal()) world_->SignalChanges();
    // User 7 may use REPORT 7 and CHART 8 once granted; a catalogue of one entry to register.
    ASSERT_TRUE(world_->AddRow({"12", "REPORT", "Reports", "7", "Print", "1200007"}));
    ASSERT_TRUE(world_->AddRow({"13", "CHART", "Charts", "8", "Draw", "1300008"}));
    print_ = world_->AddGroup("Print", "1200007", 4);
    draw_ = world_->AddGroup("Draw", "1300008", 4);
    ASSERT_TRUE(world_->Grant(7, print_));
    world_->dir().Write("XMLS/FUN_LIST.XML",
                        R"(<root><FunClass name="c" demo="d"><Plugin name="MAP" demo="Maps" ID="14">
                           <Menu name="Zoom" ID="9"/></Plugin></FunClass></root>)");
  }
  void TearDown() override {
    world_.reset();  // its schema is dropped on the new primary
    EXPECT_EQ(_AdoLiveAreaCount(), 0) << "a table handle was left open";
    EXPECT_EQ(_wkLiveHandleCount(), 0) << "a directory handle was left alive";
    pair_.reset();
  }

  bool signal() const { return GetParam(); }

  std::unique_ptr<PrivatePgServer> pair_;
  std::unique_ptr<PermissionWorld> world_;
  std::string print_;
  std::string draw_;
};

TEST_P(FailoverTest, ChecksAndRegistrationGoOnOnThePromotedStandby) {
  CZandrikObj* held = _FunPvCreate();    // a host's cache object, kept across the failover
  ASSERT_EQ(_FunPvInitObj(held, 7), 1);  // it holds the user's groups: Print
  for (int i = 0; i < 3; ++i) ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  ASSERT_EQ(_FunPvIsFunExist(held, "CHART", 8), 0);
  ASSERT_EQ(_ZandrikFunIsExist(7, "CHART", "8"), 0);
  ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);

  ASSERT_TRUE(pair_->Pause());  // the primary stops
  // Until the standby is promoted no server takes a read-write session: refused, and that is
  // not told as a refused password.
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0);
  std::optional<qirra::db::DataSource> source =
      qirra::db::FindDataSource(PermissionWorld::kDataSource);
  ASSERT_TRUE(source);
  std::string problem = qirra::db::ConnectionProblem(*source, *qirra::db::CredentialsFor(*source));
  EXPECT_NE(problem, "");
  EXPECT_EQ(problem.find("password"), std::string::npos) << problem;
  ASSERT_TRUE(pair_->Promote());
  // Commits on the new primary before any call: CHART 8 now needs Print, which user 7 holds,
  // and REPORT 7 needs Draw, which the user does not hold. Nothing that the cache object or
  // the checks kept from the old primary may stand for these rows.
  {
    std::unique_ptr<qirra::db::testing::RawDatabase> raw =
        qirra::db::testing::RawDatabase::Open(world_->store());
    ASSERT_EQ(raw->Exec("UPDATE \"FUN_PERMISSIONS\" SET \"WORKFLOWID\" = '1200007' WHERE "
                        "\"PLUGINNAME\" = 'CHART'"),
              qirra::db::testing::RawResult::kOk);
    ASSERT_EQ(raw->Exec("UPDATE \"FUN_PERMISSIONS\" SET \"WORKFLOWID\" = '1300008' WHERE "
                        "\"PLUGINNAME\" = 'REPORT'"),
              qirra::db::testing::RawResult::kOk);
  }
  EXPECT_EQ(_FunPvIsFunExist(held, "CHART", 8), 1);
  EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 0);
  EXPECT_EQ(_ZandrikFunIsExist(7, "CHART", "8"), 1);
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0);

  // The directory is written on the new primary too, and the one-shot check sees it once its
  // notice has arrived (at once without the change signal).
  ASSERT_TRUE(world_->Grant(7, draw_));
  EXPECT_TRUE(AnswersWithin([] { return _ZandrikFunIsExist(7, "REPORT", "7"); }, 1));
  ASSERT_TRUE(world_->Revoke(7, print_));
  EXPECT_TRUE(AnswersWithin([] { return _ZandrikFunIsExist(7, "CHART", "8"); }, 0));

  // Registration writes to the new primary.
  _ZandrikInit();
  std::unique_ptr<qirra::db::testing::RawDatabase> raw =
      qirra::db::testing::RawDatabase::Open(world_->store());
  EXPECT_EQ(raw->Text("SELECT count(*) FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'MAP'"),
            "1");
  _FunPvDelete(held);
}

INSTANTIATE_TEST_SUITE_P(Signal, FailoverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "UnderTheChangeSignal" : "Plain";
                         });

}  // namespace
}  // namespace zandrik::testing
