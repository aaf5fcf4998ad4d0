/*
 * Checks the life of a table handle through the library's calls: opening, failing to open,
 * counting, sharing connections and use from several threads. Tests on AdoBackendTest run once per
 * backend, while those on AdoTest depend on SQLite files or need no second backend. Opens that
 * must fail go through one shared helper, which tries the calls in turn on the resulting handle.
 * Handles are mostly scoped, because the fixture's teardown expects none alive and no connection
 * left once the idle ones are dropped.
 */
#include <string>
#include <thread>
#include <vector>

#include "ado_fixture.h"
#include "qirra/os.h"

namespace qirra::ado::testing {
namespace {

// Every operation on a handle that did not open does nothing and answers 0; closing works.
void ExpectNotOpen(CWorkArea* area) {
  // A failed open still yields an object that has to be closed. This ASSERT leaves only the
  // helper, so the calling test goes on.
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(_AdoIsOpenArea(area), 0);
  EXPECT_EQ(_AdoGetRecordset(area, "", 1), 0);
  EXPECT_EQ(_AdoRcdIsEof(area), 1);
  EXPECT_EQ(_AdoMoveNext(area), 0);
  EXPECT_EQ(_AdoAddNewRcd(area), 0);
  EXPECT_EQ(_AdoEditRcd(area), 0);
  EXPECT_EQ(_AdoSetField(area, "MENUID", "1"), 0);
  EXPECT_EQ(_AdoWriteRcd(area), 0);
  // Field presets its output to this text, so getting it back shows that the read left the output
  // untouched.
  EXPECT_EQ(Field(area, "MENUID"), "<unread>");
}

TEST_P(AdoBackendTest, AMissingTableGivesAHandleThatIsNotOpen) {
  auto raw = Raw();
  std::string schema = raw->SchemaSnapshot();
  Area area("perm", "NO_SUCH_TABLE");
  ExpectNotOpen(area);
  // The double quotes would end an identifier put into SQL unescaped. Taken whole, the text names
  // no table.
  Area injected("perm", "FUN_PERMISSIONS\"; DROP TABLE \"FUN_PERMISSIONS");
  ExpectNotOpen(injected);
  EXPECT_EQ(raw->Dump(), "");  // the table is still there, and empty
  EXPECT_EQ(raw->SchemaSnapshot(), schema);
}

TEST_F(AdoTest, AMissingDatabaseFileGivesAHandleThatIsNotOpenAndIsNotCreated) {
  // Replaces the fixture's registry, so "perm" now points at a file that does not exist.
  dir_.Write("datasources.ini", "[perm]\ndriver = sqlite\npath = missing.db\n");
  Area area("perm");
  ExpectNotOpen(area);
  EXPECT_FALSE(qirra::os::RegularFileIdentity(dir_.File("missing.db")));
}

TEST_P(AdoBackendTest, AnUnknownDataSourceGivesAHandleThatIsNotOpen) {
  // Names are matched exactly: "perm" is registered, yet the same name with a space before or
  // after it must not be found.
  for (const char* dsn : {"unknown", "", " perm", "perm ", "   "}) {
    SCOPED_TRACE(std::string("'") + dsn + "'");
    Area area(dsn);
    ExpectNotOpen(area);
  }
  Area nullName(nullptr);
  ExpectNotOpen(nullName);
  Area nullTable("perm", nullptr);
  ExpectNotOpen(nullTable);
}

TEST_F(AdoTest, NullHandlesAnswerZero) {
  EXPECT_EQ(_AdoIsOpenArea(nullptr), 0);
  EXPECT_EQ(_AdoGetRecordset(nullptr, "", 1), 0);
  EXPECT_EQ(_AdoMoveNext(nullptr), 0);
  EXPECT_EQ(_AdoAddNewRcd(nullptr), 0);
  EXPECT_EQ(_AdoEditRcd(nullptr), 0);
  EXPECT_EQ(_AdoSetField(nullptr, "A", "B"), 0);
  EXPECT_EQ(_AdoWriteRcd(nullptr), 0);
  CString out("kept");
  EXPECT_EQ(_AdoGetField(nullptr, "A", out, ""), 0);
  EXPECT_EQ(std::string(out.View()), "kept");
  _AdoCloseArea(nullptr);
}

TEST_P(AdoBackendTest, HandlesCountWhileTheyLive) {
  EXPECT_EQ(_AdoLiveAreaCount(), 0);
  // The count follows the object's construction and destruction, not a successful open, so the
  // failed handle makes it 2. Plain pointers let each close be checked separately.
  CWorkArea* open = _AdoOpenFileArea("perm", "FUN_PERMISSIONS");
  CWorkArea* notOpen = _AdoOpenFileArea("unknown", "FUN_PERMISSIONS");
  EXPECT_EQ(_AdoLiveAreaCount(), 2);
  _AdoCloseArea(open);
  EXPECT_EQ(_AdoLiveAreaCount(), 1);
  _AdoCloseArea(notOpen);
  EXPECT_EQ(_AdoLiveAreaCount(), 0);
}

TEST_P(AdoBackendTest, OpeningAHandleReusesAnIdleConnection) {
  // Each pass closes its handle before the next opens one, so the count stays at 1 instead of
  // climbing to 5.
  for (int i = 0; i < 5; ++i) {
    Area area("perm");
    ASSERT_EQ(_AdoIsOpenArea(area), 1);
    _AdoGetRecordset(area, "PLUGINNAME = 'X'", 1);
    EXPECT_EQ(qirra::db::LiveConnectionCount(), 1);
  }
  Area first("perm");
  Area second("perm");
  // An SQLite handle holds its connection; a PostgreSQL one only during a call, so that open
  // handles between calls pin no server connection of their own.
  const bool server = GetParam() == qirra::db::testing::Backend::kPostgresql;
  EXPECT_EQ(qirra::db::LiveConnectionCount(), server ? 1 : 2);
  // The table is empty: 1 means that the selection ran, not that it found a row.
  ASSERT_EQ(_AdoGetRecordset(first, "PLUGINNAME = 'X'", 1), 1);
  ASSERT_EQ(_AdoGetRecordset(second, "PLUGINNAME = 'X'", 1), 1);
  EXPECT_EQ(qirra::db::LiveConnectionCount(), server ? 1 : 2);
}

TEST_P(AdoBackendTest, AnOpenHandleHoldsNoReadSnapshotBetweenCalls) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "A", "1", "1"), 1);
  ASSERT_EQ(AddPermission(area, "B", "1", "2"), 1);
  _AdoGetRecordset(area, "MENUID = '1'", 1);
  ASSERT_EQ(_AdoRcdIsEof(area), 0);  // one more row is selected and not yet read
  // A snapshot held by the handle would keep SQLite's log from being truncated, and a
  // PostgreSQL session idle in a transaction.
  EXPECT_TRUE(Raw()->OthersHoldNothingOpen());
  ASSERT_EQ(_AdoMoveNext(area), 1);
  EXPECT_EQ(Field(area, "PLUGINNAME"), "B");
}

TEST_P(AdoBackendTest, AHandleSeesRowsOthersWroteSinceItsLastSelection) {
  Area reader("perm");
  // This selection finds nothing, and that empty answer must not be repeated once another handle
  // has committed.
  _AdoGetRecordset(reader, "PLUGINNAME = 'LATE'", 1);
  EXPECT_EQ(_AdoRcdIsEof(reader), 1);
  {
    Area writer("perm");
    ASSERT_EQ(AddPermission(writer, "LATE", "1", "9"), 1);
  }
  _AdoGetRecordset(reader, "PLUGINNAME = 'LATE'", 1);
  EXPECT_EQ(Field(reader, "WORKFLOWID"), "9");
}

TEST_P(AdoBackendTest, HandlesInSeveralThreadsWorkIndependently) {
  constexpr int kThreads = 4;
  constexpr int kRows = 20;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the totals are read after the joins, so no lock
  // is needed.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A handle serves one thread at a time, so each thread opens its own.
      Area area("perm");
      for (int i = 0; i < kRows; ++i) {
        std::string plugin = std::string("P").append(std::to_string(t));
        std::string menu = std::to_string(i);
        // With fewer than 100 rows per thread the values never overlap: thread 2 stores 205 for
        // row 5, so a row read from another thread shows up as a mismatch.
        if (AddPermission(area, plugin, menu, std::to_string(t * 100 + i)) != 1) ++failures[t];
        std::string filter = "PLUGINNAME = '" + plugin + "' and MENUID = '" + menu + "'";
        _AdoGetRecordset(area, filter.c_str(), 1);
        if (Field(area, "WORKFLOWID") != std::to_string(t * 100 + i)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(Raw()->Text("SELECT count(*) FROM \"FUN_PERMISSIONS\""),
            std::to_string(kThreads * kRows));
}

}  // namespace
}  // namespace qirra::ado::testing
