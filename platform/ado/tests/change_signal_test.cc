// PostgreSQL's change signal (`changes = notify`): a selection asked again is answered from
// the handle's memo while no change was signalled, and every doubt sends it to the server.
// Another connection writes, as another process would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "ado_fixture.h"
#include "qirra/memo.h"

namespace qirra::ado::testing {
namespace {

constexpr char kFilter[] = "PLUGINNAME = 'REPORT' and MENUID = '7'";

class ChangeSignalTest : public AdoFixture {
 protected:
  void SetUp() override {
    if (qirra::MemoOff(qirra::Memo::kSelections))
      GTEST_SKIP() << "what is tested here is the selection memo, and it is off";
    store_ = std::make_unique<qirra::db::testing::BackendStore>(Backend::kPostgresql, dir_.path());
    if (store_->skipped()) GTEST_SKIP() << store_->problem();
    ASSERT_EQ(store_->problem(), "");
    dir_.Write("datasources.ini", "[perm]\n" + store_->Section("", "changes = notify\n") +
                                      "[plain]\n" + store_->Section());
    ASSERT_EQ(_AdoCreateTextTable("perm", "FUN_PERMISSIONS", kColumns, 6, kKey, 2), 1);
    Area area("perm");
    ASSERT_EQ(AddPermission(area, "REPORT", "7", "1"), 1);
    raw_ = Raw();
  }
  void TearDown() override {
    raw_.reset();
    AdoFixture::TearDown();
  }

  // The row's WORKFLOWID through `area`, and the round trips that the selection cost.
  std::string Select(CWorkArea* area, std::uint64_t* roundTrips = nullptr) {
    std::uint64_t before = qirra::db::ServerRoundTrips();
    if (_AdoGetRecordset(area, kFilter, 1) != 1 || _AdoRcdIsEof(area)) return "<none>";
    std::string value = Field(area, "WORKFLOWID");
    if (roundTrips != nullptr) *roundTrips = qirra::db::ServerRoundTrips() - before;
    return value;
  }

  // The fewest round trips of three selections in a row that all show `workflow`: the
  // listener's look at the server once a second may fall into one of them, never into all.
  std::uint64_t FewestRoundTrips(CWorkArea* area, const std::string& workflow) {
    std::uint64_t fewest = ~std::uint64_t{0};
    for (int i = 0; i < 3; ++i) {
      std::uint64_t roundTrips = 0;
      if (Select(area, &roundTrips) != workflow) return ~std::uint64_t{0};
      fewest = std::min(fewest, roundTrips);
    }
    return fewest;
  }

  // Writes through the other connection: committed when this returns.
  void WriteElsewhere(const std::string& workflow) {
    ASSERT_EQ(raw_->Exec("UPDATE \"FUN_PERMISSIONS\" SET \"WORKFLOWID\" = '" + workflow + "'"),
              RawResult::kOk);
  }

  // The first selection that shows `workflow`, within five seconds.
  bool SeenSoon(CWorkArea* area, const std::string& workflow) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Select(area) == workflow) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::unique_ptr<qirra::db::testing::RawDatabase> raw_;
};

TEST_F(ChangeSignalTest, ASelectionIsKeptUntilACommitElsewhereIsSignalled) {
  Area area("perm");
  // The first selection reads every column, the next the one column used.
  ASSERT_EQ(Select(area), "1");
  ASSERT_EQ(Select(area), "1");
  EXPECT_EQ(FewestRoundTrips(area, "1"), 0u) << "asked again, with nothing signalled";

  WriteElsewhere("2");
  EXPECT_TRUE(SeenSoon(area, "2"));
  EXPECT_EQ(FewestRoundTrips(area, "2"), 0u);
  // Its own writes signal too.
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "WORKFLOWID", "3");
  ASSERT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_TRUE(SeenSoon(area, "3"));

  // Without the setting every selection asks the server.
  Area plain("plain");
  ASSERT_EQ(Select(plain), "3");
  ASSERT_EQ(Select(plain), "3");
  std::uint64_t roundTrips = 0;
  ASSERT_EQ(Select(plain, &roundTrips), "3");
  EXPECT_EQ(roundTrips, 1u);
}

TEST_F(ChangeSignalTest, ALostListeningSessionSendsTheNextSelectionToTheServer) {
  Area area("perm");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Select(area), "1");
  std::string pid =
      raw_->Text("SELECT pid FROM pg_stat_activity WHERE application_name = '" + store_->schema() +
                 "' AND (query LIKE 'LISTEN%' OR query LIKE 'SELECT (SELECT count(*) > 0%')");
  ASSERT_NE(pid, "<none>");
  ASSERT_EQ(raw_->Text("SELECT pg_terminate_backend(" + pid + ", 10000)"), "t");
  // Its notice goes nowhere now; the next selection must not trust what was kept.
  WriteElsewhere("2");
  std::uint64_t roundTrips = 0;
  EXPECT_EQ(Select(area, &roundTrips), "2");
  EXPECT_GE(roundTrips, 1u);
}

// A table that does not send the signal (its trigger dropped, or the table made again without
// the setting) is found out within a second; from then on every selection asks.
TEST_F(ChangeSignalTest, ATableWithoutTheSignalIsNeverVouchedFor) {
  Area area("perm");
  ASSERT_EQ(Select(area), "1");
  ASSERT_EQ(raw_->Exec("DROP TRIGGER qirra_changes ON \"FUN_PERMISSIONS\""), RawResult::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WriteElsewhere("2");
  EXPECT_EQ(Select(area), "2");

  // init-db with the setting puts it back.
  ASSERT_EQ(_AdoCreateTextTable("perm", "FUN_PERMISSIONS", kColumns, 6, kKey, 2), 1);
  EXPECT_EQ(raw_->Text("SELECT count(*) FROM pg_trigger WHERE tgname = 'qirra_changes' AND "
                       "tgrelid = '\"FUN_PERMISSIONS\"'::regclass"),
            "1");
}

}  // namespace
}  // namespace qirra::ado::testing
