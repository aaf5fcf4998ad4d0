// Tables whose columns another session changes while handles are open on them, or after a
// connection learnt them: handles held across the change and handles opened after it read
// and write rightly, and fail nothing that does not name a column that is gone.
#include <string>
#include <vector>

#include "ado_fixture.h"

namespace qirra::ado::testing {
namespace {

class ChangedTableTest : public AdoBackendTest {
 protected:
  void SetUp() override {
    AdoBackendTest::SetUp();
    if (IsSkipped()) return;
    Area area("perm");
    ASSERT_EQ(AddPermission(area, "A", "1", "100001"), 1);
    ASSERT_EQ(AddPermission(area, "B", "1", "200001"), 1);
  }

  // The WORKFLOWID of plugin `plugin`'s menu 1, as a check reads it; "<none>" without a row.
  static std::string Check(CWorkArea* area, const char* plugin) {
    std::string filter = std::string("PLUGINNAME = '") + plugin + "' and MENUID = '1'";
    if (_AdoGetRecordset(area, filter.c_str(), 0) != 1) return "<failed>";
    if (_AdoRcdIsEof(area)) return "<none>";
    return Field(area, "WORKFLOWID");
  }

  // Runs `sql` from outside the library.
  void Change(const std::string& sql) { ASSERT_EQ(Raw()->Exec(sql), RawResult::kOk); }
};

TEST_P(ChangedTableTest, HandlesReadRightlyAcrossColumnsChangedElsewhere) {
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
    Change(change.sql);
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

TEST_P(ChangedTableTest, WritesOnAHeldHandleFollowColumnsChangedElsewhere) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "C", "1", "300001"), 1);
  auto raw = Raw();

  // A column that the write does not set goes: the row is written without it.
  Change("ALTER TABLE \"FUN_PERMISSIONS\" DROP COLUMN \"MENUNAME\"");
  EXPECT_EQ(AddRow(area, {{"PLUGINID", "1"},
                          {"PLUGINNAME", "D"},
                          {"PLUGINDES", "d"},
                          {"MENUID", "1"},
                          {"WORKFLOWID", "400001"}}),
            1);
  EXPECT_EQ(Field(area, "WORKFLOWID"), "400001");

  // A column that was added can be set.
  Change("ALTER TABLE \"FUN_PERMISSIONS\" ADD COLUMN \"EXTRA\" TEXT");
  EXPECT_EQ(AddRow(area, {{"PLUGINNAME", "E"}, {"MENUID", "1"}, {"EXTRA", "x"}}), 1);
  EXPECT_EQ(raw->Text("SELECT \"EXTRA\" FROM \"FUN_PERMISSIONS\" WHERE \"PLUGINNAME\" = 'E'"), "x");

  // A value for a column that is gone cannot be stored: the write fails and stores nothing.
  Change("ALTER TABLE \"FUN_PERMISSIONS\" DROP COLUMN \"PLUGINDES\"");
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
TEST_P(ChangedTableTest, ATableOpenedAgainOnTheSameConnectionCostsNoRoundTrip) {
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

INSTANTIATE_TEST_SUITE_P(Backends, ChangedTableTest,
                         ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

}  // namespace
}  // namespace qirra::ado::testing
