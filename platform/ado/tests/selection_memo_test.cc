// A selection asked again is answered from the handle's memory while the database has
// committed nothing; every commit of another connection, and of the handle itself, is seen by
// the next selection, and an open transaction of another is not.
#include <string>

#include "ado_fixture.h"

namespace qirra::ado::testing {
namespace {

constexpr char kReport[] = "PLUGINNAME = 'REPORT' and MENUID = '7'";

// The WORKFLOWID of the row that `filter` selects, or "<none>".
std::string Select(CWorkArea* area, const char* filter) {
  _AdoGetRecordset(area, filter, 1);
  if (_AdoRcdIsEof(area)) return "<none>";
  return Field(area, "WORKFLOWID");
}

TEST_P(AdoBackendTest, ARepeatedSelectionSeesEveryCommitAndNoOpenTransaction) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "1200007"), 1);
  auto raw = Raw();
  auto exec = [&](const std::string& sql) {
    ASSERT_EQ(raw->Exec(sql), qirra::db::testing::RawResult::kOk) << sql;
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Select(area, kReport), "1200007");

  exec("UPDATE \"FUN_PERMISSIONS\" SET \"WORKFLOWID\" = '999' WHERE \"MENUID\" = '7'");
  EXPECT_EQ(Select(area, kReport), "999") << "an update of another connection";
  EXPECT_EQ(Select(area, kReport), "999");

  exec("DELETE FROM \"FUN_PERMISSIONS\"");
  EXPECT_EQ(Select(area, kReport), "<none>") << "a deletion";
  EXPECT_EQ(Select(area, kReport), "<none>");
  exec(
      "INSERT INTO \"FUN_PERMISSIONS\" (\"PLUGINNAME\", \"MENUID\", \"WORKFLOWID\") VALUES "
      "('REPORT', '7', '42')");
  EXPECT_EQ(Select(area, kReport), "42") << "a row that was missing";

  exec("BEGIN");
  exec("UPDATE \"FUN_PERMISSIONS\" SET \"WORKFLOWID\" = '43'");
  EXPECT_EQ(Select(area, kReport), "42") << "not committed yet";
  exec("COMMIT");
  EXPECT_EQ(Select(area, kReport), "43") << "committed";

  // The handle's own write.
  _AdoGetRecordset(area, kReport, 1);
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "WORKFLOWID", "44");
  ASSERT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_EQ(Select(area, kReport), "44") << "the handle's own write";

  // Another handle, on another connection of the pool or the same one.
  {
    Area other("perm");
    _AdoGetRecordset(other, kReport, 1);
    ASSERT_EQ(_AdoEditRcd(other), 1);
    _AdoSetField(other, "WORKFLOWID", "45");
    ASSERT_EQ(_AdoWriteRcd(other), 1);
  }
  EXPECT_EQ(Select(area, kReport), "45") << "another handle's write";

  if (GetParam() == Backend::kSqlite) {
    // A checkpoint that empties the log starts it over with new salts: still no stale row.
    EXPECT_EQ(raw->Text("PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    EXPECT_EQ(Select(area, kReport), "45");
    exec("UPDATE \"FUN_PERMISSIONS\" SET \"WORKFLOWID\" = '46'");
    EXPECT_EQ(Select(area, kReport), "46") << "the first commit after a checkpoint";
  }
}

TEST_P(AdoBackendTest, AFieldThatARememberedSelectionDidNotReadIsReadAsStoredNow) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "1200007"), 1);
  // Selections that use WORKFLOWID alone read that column only, and the last of a few is
  // answered from the memo; a field that it did not read is read from the row as stored.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Select(area, kReport), "1200007");
  EXPECT_EQ(Field(area, "MENUNAME"), "m");
  ASSERT_EQ(Raw()->Exec("UPDATE \"FUN_PERMISSIONS\" SET \"MENUNAME\" = 'later'"),
            qirra::db::testing::RawResult::kOk);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Select(area, kReport), "1200007");
  EXPECT_EQ(Field(area, "MENUNAME"), "later");
  // Distinct filters are kept apart, also filters whose texts run together.
  ASSERT_EQ(AddPermission(area, "REPORT7", "", "5"), 1);
  ASSERT_EQ(AddPermission(area, "REPORT", "7'", "6"), 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Select(area, "PLUGINNAME = 'REPORT7' and MENUID = ''"), "5");
    EXPECT_EQ(Select(area, "PLUGINNAME = 'REPORT' and MENUID = '7'''"), "6");
    EXPECT_EQ(Select(area, kReport), "1200007");
    EXPECT_EQ(Select(area, "MENUID = '7' and PLUGINNAME = 'REPORT'"), "1200007");
  }
}

// A selection answered from the memo goes on with its own filter: moving on after it finds the
// next row of that filter, not of the selection that the handle parsed last.
TEST_P(AdoBackendTest, MovingOnFromARememberedSelectionFollowsItsFilter) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "1"), 1);
  ASSERT_EQ(AddPermission(area, "OTHER", "1", "3"), 1);
  ASSERT_EQ(AddPermission(area, "REPORT", "8", "2"), 1);
  constexpr char kAnyReport[] = "PLUGINNAME = 'REPORT'";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Select(area, kAnyReport), "1");
  ASSERT_EQ(Select(area, "PLUGINNAME = 'OTHER'"), "3");
  ASSERT_EQ(Select(area, kAnyReport), "1");
  ASSERT_EQ(_AdoMoveNext(area), 1);
  EXPECT_EQ(Field(area, "WORKFLOWID"), "2");
  EXPECT_EQ(_AdoMoveNext(area), 0);
}

}  // namespace
}  // namespace qirra::ado::testing
