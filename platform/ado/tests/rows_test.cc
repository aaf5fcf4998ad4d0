#include <string>

#include "ado_fixture.h"
#include "file_state.h"

namespace qirra::ado::testing {
namespace {

TEST_P(AdoBackendTest, AddSelectEditReadRoundTrip) {
  Area area("perm");
  ASSERT_EQ(_AdoIsOpenArea(area), 1);
  EXPECT_EQ(AddPermission(area, "REPORT", "7", "1200007"), 1);
  // The written row is the current row.
  EXPECT_EQ(_AdoRcdIsEof(area), 0);
  EXPECT_EQ(Field(area, "WORKFLOWID"), "1200007");

  EXPECT_EQ(_AdoGetRecordset(area, "PLUGINNAME = 'REPORT' and MENUID = '7'", 1), 1);
  ASSERT_EQ(_AdoRcdIsEof(area), 0);
  EXPECT_EQ(Field(area, "PLUGINID"), "1");
  EXPECT_EQ(Field(area, "PLUGINNAME"), "REPORT");
  EXPECT_EQ(Field(area, "MENUNAME"), "m");
  EXPECT_EQ(Field(area, "workflowid"), "1200007");  // column names in any case

  EXPECT_EQ(_AdoEditRcd(area), 1);
  EXPECT_EQ(_AdoSetField(area, "WORKFLOWID", "1300007"), 1);
  EXPECT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_EQ(Field(area, "WORKFLOWID"), "1300007");

  Area other("perm");
  _AdoGetRecordset(other, "PLUGINNAME = 'REPORT' and MENUID = '7'", 1);
  EXPECT_EQ(Field(other, "WORKFLOWID"), "1300007");
  EXPECT_EQ(Raw()->Dump(), "1|1|REPORT|d|7|m|1300007|\n");
}

TEST_P(AdoBackendTest, FieldReadsLeaveTheOutputAloneWhenNothingCanBeRead) {
  Area area("perm");
  EXPECT_EQ(Field(area, "WORKFLOWID"), "<unread>");  // no current row
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "5"), 1);
  EXPECT_EQ(Field(area, "NOSUCH"), "<unread>");
  CString out("kept");
  EXPECT_EQ(_AdoGetField(area, "NOSUCH", out, "default"), 0);
  EXPECT_EQ(std::string(out.View()), "kept");
  EXPECT_EQ(_AdoGetField(area, "MENUID", out, "default"), 1);
  EXPECT_EQ(std::string(out.View()), "7");
}

TEST_P(AdoBackendTest, AnUnknownColumnIsIgnoredWhenSet) {
  Area area("perm");
  ASSERT_EQ(_AdoAddNewRcd(area), 1);
  EXPECT_EQ(_AdoSetField(area, "PLUGINNAME", "A"), 1);
  EXPECT_EQ(_AdoSetField(area, "NOSUCH", "x"), 0);
  EXPECT_EQ(_AdoSetField(area, "MENUID; DROP TABLE FUN_PERMISSIONS", "x"), 0);
  EXPECT_EQ(_AdoSetField(area, "MENUID", "1"), 1);
  EXPECT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_EQ(Raw()->Dump(), "1|<null>|A|<null>|1|<null>|<null>|\n");
}

TEST_P(AdoBackendTest, RowsAreStartedBeforeTheyAreWritten) {
  Area area("perm");
  EXPECT_EQ(_AdoSetField(area, "PLUGINNAME", "A"), 0);  // nothing started
  EXPECT_EQ(_AdoWriteRcd(area), 0);
  EXPECT_EQ(_AdoEditRcd(area), 0);  // no current row
  ASSERT_EQ(AddPermission(area, "A", "1", "5"), 1);
  EXPECT_EQ(_AdoWriteRcd(area), 0);  // the started row was written already
  EXPECT_EQ(Raw()->Text("SELECT count(*) FROM \"FUN_PERMISSIONS\""), "1");
}

TEST_P(AdoBackendTest, AnEditOfTheSecondMatchingRowChangesOnlyThatRow) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "A", "7", "100007"), 1);
  ASSERT_EQ(AddPermission(area, "B", "7", "200007"), 1);
  ASSERT_EQ(AddPermission(area, "C", "7", "300007"), 1);
  _AdoGetRecordset(area, "MENUID = '7'", 1);
  ASSERT_EQ(Field(area, "PLUGINNAME"), "A");
  ASSERT_EQ(_AdoMoveNext(area), 1);
  ASSERT_EQ(Field(area, "PLUGINNAME"), "B");
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "WORKFLOWID", "999");
  ASSERT_EQ(_AdoWriteRcd(area), 1);
  // The written row stays current; the selection goes on after it.
  EXPECT_EQ(Field(area, "PLUGINNAME"), "B");
  ASSERT_EQ(_AdoMoveNext(area), 1);
  EXPECT_EQ(Field(area, "PLUGINNAME"), "C");
  EXPECT_EQ(_AdoMoveNext(area), 0);
  EXPECT_EQ(_AdoRcdIsEof(area), 1);

  EXPECT_EQ(Raw()->Dump(),
            "1|1|A|d|7|m|100007|\n"
            "2|1|B|d|7|m|999|\n"
            "3|1|C|d|7|m|300007|\n");
}

TEST_P(AdoBackendTest, AnUnchangedEditWritesNothing) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "1200007"), 1);
  ASSERT_EQ(AddRow(area, {{"PLUGINNAME", "NULLS"}, {"MENUID", "1"}}), 1);
  auto raw = Raw();
  std::string version = raw->WriteMarker("FUN_PERMISSIONS");

  // The same six values again, as a repeated registration writes them.
  _AdoGetRecordset(area, "PLUGINNAME = 'REPORT' and MENUID = '7'", 1);
  ASSERT_EQ(_AdoEditRcd(area), 1);
  for (const auto& [column, value] :
       std::vector<std::pair<const char*, const char*>>{{"PLUGINID", "1"},
                                                        {"PLUGINNAME", "REPORT"},
                                                        {"PLUGINDES", "d"},
                                                        {"MENUID", "7"},
                                                        {"MENUNAME", "m"},
                                                        {"WORKFLOWID", "1200007"}})
    _AdoSetField(area, column, value);
  EXPECT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_EQ(raw->WriteMarker("FUN_PERMISSIONS"), version);

  // One changed value is written.
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "PLUGINNAME", "REPORT");
  _AdoSetField(area, "MENUNAME", "renamed");
  EXPECT_EQ(_AdoWriteRcd(area), 1);
  std::string afterChange = raw->WriteMarker("FUN_PERMISSIONS");
  EXPECT_NE(afterChange, version);
  EXPECT_EQ(
      raw->Text("SELECT \"MENUNAME\" FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'REPORT'"),
      "renamed");

  // An empty text where the row holds NULL is a change too.
  _AdoGetRecordset(area, "PLUGINNAME = 'NULLS'", 1);
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "PLUGINDES", "");
  EXPECT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_NE(raw->WriteMarker("FUN_PERMISSIONS"), afterChange);
  EXPECT_EQ(raw->Text("SELECT coalesce('[' || \"PLUGINDES\" || ']', 'NULL') FROM "
                      "\"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'NULLS'"),
            "[]");
}

// A handle reads, after its first selection, only the columns that it used of the previous row:
// whatever else it asks for must still come right.
class ProjectionTest : public AdoBackendTest {
 protected:
  void SetUp() override {
    AdoBackendTest::SetUp();
    if (IsSkipped()) return;
    Area area("perm");
    ASSERT_EQ(AddPermission(area, "A", "1", "100001"), 1);
    ASSERT_EQ(AddPermission(area, "B", "1", "200001"), 1);
    ASSERT_EQ(AddPermission(area, "C", "1", "300001"), 1);
  }

  // Selects a row and reads its WORKFLOWID, as a cached check does.
  static std::string Check(CWorkArea* area, const char* plugin) {
    _AdoGetRecordset(area, (std::string("PLUGINNAME = '") + plugin + "' and MENUID = '1'").c_str(),
                     1);
    return Field(area, "WORKFLOWID");
  }
};

TEST_P(ProjectionTest, FieldsTheSelectionDidNotReadAreReadWhenAskedFor) {
  Area area("perm");
  ASSERT_EQ(Check(area, "A"), "100001");
  ASSERT_EQ(Check(area, "B"), "200001");  // read with WORKFLOWID alone
  EXPECT_EQ(Field(area, "PLUGINNAME"), "B");
  EXPECT_EQ(Field(area, "MENUNAME"), "m");
  EXPECT_EQ(Field(area, "WORKFLOWID"), "200001");
  // Now read with PLUGINNAME, MENUNAME and WORKFLOWID; PLUGINDES comes late.
  _AdoGetRecordset(area, "PLUGINNAME = 'C'", 1);
  EXPECT_EQ(Field(area, "PLUGINDES"), "d");
  EXPECT_EQ(Field(area, "PLUGINNAME"), "C");
  EXPECT_EQ(Field(area, "PLUGINID"), "1");
}

TEST_P(ProjectionTest, MovingOnReadsEachRowWithTheFieldsInUse) {
  Area area("perm");
  _AdoGetRecordset(area, "MENUID = '1'", 1);
  std::string seen;
  for (int i = 0; i < 3 && _AdoRcdIsEof(area) == 0; ++i) {
    seen += Field(area, i == 1 ? "MENUNAME" : "PLUGINNAME") + "|";
    _AdoMoveNext(area);
  }
  EXPECT_EQ(seen, "A|m|C|");
}

TEST_P(ProjectionTest, ALateFieldIsReadFromTheRowAsItIsThen) {
  Area area("perm");
  ASSERT_EQ(Check(area, "A"), "100001");
  ASSERT_EQ(Check(area, "B"), "200001");
  auto raw = Raw();
  ASSERT_EQ(raw->Exec("UPDATE \"FUN_PERMISSIONS\" SET \"MENUNAME\" = 'later' WHERE "
                      "\"PLUGINNAME\" = 'B'"),
            qirra::db::testing::RawResult::kOk);
  EXPECT_EQ(Field(area, "MENUNAME"), "later");
  EXPECT_EQ(Field(area, "WORKFLOWID"), "200001");

  ASSERT_EQ(Check(area, "C"), "300001");
  ASSERT_EQ(raw->Exec("DELETE FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'C'"),
            qirra::db::testing::RawResult::kOk);
  // Read with MENUNAME and WORKFLOWID, the fields used of B; PLUGINDES would come late.
  EXPECT_EQ(Field(area, "PLUGINDES"), "<unread>") << "the row is gone";
  EXPECT_EQ(Field(area, "MENUNAME"), "m");
  EXPECT_EQ(Field(area, "WORKFLOWID"), "300001") << "what the selection read stays";
}

TEST_P(ProjectionTest, AnEditAfterANarrowSelectionComparesEveryValue) {
  Area area("perm");
  ASSERT_EQ(Check(area, "A"), "100001");
  auto raw = Raw();
  std::string version = raw->WriteMarker("FUN_PERMISSIONS");
  auto writeAll = [&](const char* plugin, const char* menuName) {
    _AdoGetRecordset(area, (std::string("PLUGINNAME = '") + plugin + "' and MENUID = '1'").c_str(),
                     1);
    if (_AdoEditRcd(area) != 1) return 0;
    _AdoSetField(area, "PLUGINID", "1");
    _AdoSetField(area, "PLUGINNAME", plugin);
    _AdoSetField(area, "PLUGINDES", "d");
    _AdoSetField(area, "MENUID", "1");
    _AdoSetField(area, "MENUNAME", menuName);
    _AdoSetField(area, "WORKFLOWID", std::string(plugin) == "B" ? "200001" : "300001");
    return _AdoWriteRcd(area);
  };
  EXPECT_EQ(writeAll("B", "m"), 1);
  EXPECT_EQ(raw->WriteMarker("FUN_PERMISSIONS"), version) << "the same values: nothing written";
  ASSERT_EQ(Check(area, "A"), "100001");
  EXPECT_EQ(writeAll("C", "renamed"), 1);
  EXPECT_NE(raw->WriteMarker("FUN_PERMISSIONS"), version);
  EXPECT_EQ(raw->Text("SELECT \"MENUNAME\" FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'C'"),
            "renamed");
}

// A handle that a thread opens after closing another on the same table starts from what the
// closed one learnt (its statements, the columns it read); it must read rightly all the same.
TEST_P(ProjectionTest, WhatAClosedHandleLearntServesTheNextOneRightly) {
  {
    Area first("perm");
    ASSERT_EQ(Check(first, "A"), "100001");
    ASSERT_EQ(Check(first, "B"), "200001");
  }
  {
    Area second("perm");
    ASSERT_EQ(Check(second, "C"), "300001");
    EXPECT_EQ(Field(second, "PLUGINNAME"), "C");
    EXPECT_EQ(Field(second, "MENUNAME"), "m");
    ASSERT_EQ(_AdoEditRcd(second), 1);
    _AdoSetField(second, "MENUNAME", "edited");
    ASSERT_EQ(_AdoWriteRcd(second), 1);
  }
  auto raw = Raw();
  ASSERT_EQ(raw->Exec("ALTER TABLE \"FUN_PERMISSIONS\" ADD COLUMN \"EXTRA\" TEXT"),
            qirra::db::testing::RawResult::kOk);
  ASSERT_EQ(raw->Exec("UPDATE \"FUN_PERMISSIONS\" SET \"EXTRA\" = 'x'"),
            qirra::db::testing::RawResult::kOk);
  {
    Area third("perm");  // another table now: nothing learnt of the old one applies
    ASSERT_EQ(Check(third, "C"), "300001");
    EXPECT_EQ(Field(third, "MENUNAME"), "edited");
    EXPECT_EQ(Field(third, "EXTRA"), "x");
  }
  qirra::db::DropIdleConnections();  // another connection: its statements are its own
  Area fourth("perm");
  ASSERT_EQ(Check(fourth, "B"), "200001");
  EXPECT_EQ(Field(fourth, "EXTRA"), "x");
}

// Another session adds, drops or retypes columns while handles are open on the table, or
// after their connection learnt its columns: handles held across the change and handles
// opened after it read and write rightly, and fail nothing that does not name a column that
// is gone.
TEST_P(ProjectionTest, HandlesReadRightlyAcrossColumnsChangedElsewhere) {
  // One handle reads WORKFLOWID alone, row after row, as a cached check does; the other has
  // made only its first selection, which reads every column.
  Area checker("perm");
  ASSERT_EQ(Check(checker, "A"), "100001");
  ASSERT_EQ(Check(checker, "B"), "200001");
  Area reader("perm");
  ASSERT_EQ(Check(reader, "A"), "100001");

  const bool postgres = GetParam() == Backend::kPostgresql;
  const struct {
    const char* label;
    std::string sql;
    const char* column;  // read from plugin B's row afterwards
    const char* value;   // what it reads
    bool filterOnIt;     // a selection may name it
  } changes[] = {
      {"a column added",
       "ALTER TABLE \"FUN_PERMISSIONS\" ADD COLUMN \"EXTRA\" TEXT; "
       "UPDATE \"FUN_PERMISSIONS\" SET \"EXTRA\" = 'x'",
       "EXTRA", "x", true},
      {"a column dropped", "ALTER TABLE \"FUN_PERMISSIONS\" DROP COLUMN \"MENUNAME\"", "MENUNAME",
       "<unread>", false},
      {"a column's type changed",
       postgres ? "ALTER TABLE \"FUN_PERMISSIONS\" ALTER COLUMN \"WORKFLOWID\" TYPE VARCHAR(20)"
                : "",
       "WORKFLOWID", "200001", true},
  };
  for (const auto& change : changes) {
    if (change.sql.empty()) continue;  // SQLite changes no column's type
    SCOPED_TRACE(change.label);
    ASSERT_EQ(Raw()->Exec(change.sql), RawResult::kOk);
    Area opened("perm");
    for (CWorkArea* area : {checker.get(), reader.get(), opened.get()}) {
      EXPECT_EQ(Check(area, "A"), "100001");
      EXPECT_EQ(Check(area, "B"), "200001");
      EXPECT_EQ(Field(area, change.column), change.value);
      EXPECT_EQ(Field(area, "PLUGINDES"), "d");
      if (!change.filterOnIt) continue;
      std::string filter = std::string(change.column) + " = '" + change.value + "'";
      ASSERT_EQ(_AdoGetRecordset(area, filter.c_str(), 0), 1);
      EXPECT_EQ(_AdoRcdIsEof(area), 0);
    }
  }
}

TEST_P(ProjectionTest, WritesOnAHeldHandleFollowColumnsChangedElsewhere) {
  Area area("perm");
  ASSERT_EQ(Check(area, "C"), "300001");
  auto raw = Raw();

  // A column that the write does not set goes: the row is written without it.
  ASSERT_EQ(raw->Exec("ALTER TABLE \"FUN_PERMISSIONS\" DROP COLUMN \"MENUNAME\""), RawResult::kOk);
  EXPECT_EQ(AddRow(area, {{"PLUGINID", "1"},
                          {"PLUGINNAME", "D"},
                          {"PLUGINDES", "d"},
                          {"MENUID", "1"},
                          {"WORKFLOWID", "400001"}}),
            1);
  EXPECT_EQ(Field(area, "WORKFLOWID"), "400001");

  // A column that was added can be set.
  ASSERT_EQ(raw->Exec("ALTER TABLE \"FUN_PERMISSIONS\" ADD COLUMN \"EXTRA\" TEXT"), RawResult::kOk);
  EXPECT_EQ(AddRow(area, {{"PLUGINNAME", "E"}, {"MENUID", "1"}, {"EXTRA", "x"}}), 1);
  EXPECT_EQ(raw->Text("SELECT \"EXTRA\" FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'E'"), "x");

  // A value for a column that is gone cannot be stored: the write fails and stores nothing.
  ASSERT_EQ(raw->Exec("ALTER TABLE \"FUN_PERMISSIONS\" DROP COLUMN \"PLUGINDES\""), RawResult::kOk);
  EXPECT_EQ(AddRow(area, {{"PLUGINNAME", "F"}, {"MENUID", "1"}, {"PLUGINDES", "d"}}), 0);
  EXPECT_EQ(raw->Text("SELECT count(*) FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'F'"), "0");
  EXPECT_TRUE(raw->OthersHoldNothingOpen());

  // An edit after the change writes the row it stands on.
  ASSERT_EQ(Check(area, "C"), "300001");
  ASSERT_EQ(_AdoEditRcd(area), 1);
  ASSERT_EQ(_AdoSetField(area, "EXTRA", "edited"), 1);
  ASSERT_EQ(_AdoWriteRcd(area), 1);
  EXPECT_EQ(raw->Text("SELECT \"EXTRA\" FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'C'"),
            "edited");
}

// On PostgreSQL a connection keeps what it learnt of a table's columns: a table opened again
// costs no round trip before its selection, and a check on a new handle costs the selection.
TEST_P(ProjectionTest, ATableOpenedAgainOnTheSameConnectionCostsNoRoundTrip) {
  if (GetParam() != Backend::kPostgresql) GTEST_SKIP() << "about round trips to a server";
  {
    Area first("perm");
    ASSERT_EQ(Check(first, "B"), "200001");
  }
  std::uint64_t before = qirra::db::ServerRoundTrips();
  {
    Area again("perm");
    ASSERT_EQ(_AdoIsOpenArea(again), 1);
    EXPECT_EQ(qirra::db::ServerRoundTrips() - before, 0u);
    before = qirra::db::ServerRoundTrips();
    ASSERT_EQ(Check(again, "A"), "100001");
    EXPECT_EQ(qirra::db::ServerRoundTrips() - before, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ProjectionTest,
                         ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

TEST_P(AdoBackendTest, ADuplicateKeyIsRefusedAndRolledBack) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "1"), 1);
  EXPECT_EQ(AddPermission(area, "REPORT", "7", "2"), 0);
  // The current row is still the one written last.
  EXPECT_EQ(Field(area, "WORKFLOWID"), "1");
  // The failed write left no transaction open.
  auto raw = Raw();
  EXPECT_TRUE(raw->OthersHoldNothingOpen());
  EXPECT_EQ(raw->Dump(), "1|1|REPORT|d|7|m|1|\n");
}

TEST_P(AdoBackendTest, AnEditOfARowDeletedMeanwhileFails) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "REPORT", "7", "1"), 1);
  auto raw = Raw();
  ASSERT_EQ(raw->Exec("DELETE FROM \"FUN_PERMISSIONS\""), RawResult::kOk);
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "WORKFLOWID", "2");
  EXPECT_EQ(_AdoWriteRcd(area), 0);
  EXPECT_EQ(raw->Dump(), "");
}

// Writes that a read-only database refuses answer 0 and leave the data as it was.
void ExpectWritesRefused(const char* dsn, qirra::db::testing::RawDatabase& raw) {
  std::string before = raw.Dump();
  std::string version = raw.WriteMarker("FUN_PERMISSIONS");
  Area area(dsn);
  ASSERT_EQ(_AdoIsOpenArea(area), 1);
  _AdoGetRecordset(area, "PLUGINNAME = 'REPORT' and MENUID = '7'", 1);
  ASSERT_EQ(Field(area, "WORKFLOWID"), "1");  // reading works
  ASSERT_EQ(_AdoEditRcd(area), 1);
  _AdoSetField(area, "WORKFLOWID", "2");
  EXPECT_EQ(_AdoWriteRcd(area), 0);
  EXPECT_EQ(Field(area, "WORKFLOWID"), "1");
  EXPECT_EQ(AddPermission(area, "NEW", "1", "1"), 0);
  EXPECT_EQ(raw.Dump(), before);
  EXPECT_EQ(raw.WriteMarker("FUN_PERMISSIONS"), version);
}

TEST_P(AdoBackendTest, AWriteToAReadOnlyDataSourceFails) {
  {
    Area area("perm");
    ASSERT_EQ(AddPermission(area, "REPORT", "7", "1"), 1);
  }
  ExpectWritesRefused("perm_ro", *Raw());
}

TEST_F(AdoTest, AWriteToAWriteProtectedFileFails) {
  {
    Area area("perm");
    ASSERT_EQ(AddPermission(area, "REPORT", "7", "1"), 1);
  }
  qirra::db::DropIdleConnections();  // a connection opened before would still write
  zandrik::testing::WriteProtection protection(DatabasePath());
  // Where the protection does not hold, the read-only data source covers the failure.
  if (!protection.gap().empty()) GTEST_SKIP() << protection.gap();
  ExpectWritesRefused("perm", *Raw());
}

}  // namespace
}  // namespace qirra::ado::testing
