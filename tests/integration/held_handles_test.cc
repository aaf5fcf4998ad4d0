// Handles that a host holds across calls (a cache object's table handle, a directory handle of
// its own) follow the database at the path: when the file is replaced or removed, or the
// registry entry points elsewhere, their next call reads what is there now, or answers as for
// a missing database.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "integration_test.h"
#include "qirra/db.h"
#include "test_backend.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

// What `handle` lists as user 7's groups: their workflowIds, a comma after each.
std::string GroupsOfUser7(CGroupUserObj* handle) {
  GroupInfo* list = nullptr;
  int count = _wkGetOneUserGroups(handle, 7, 3, &list, 1);
  std::string keys;
  for (int i = 0; i < count; ++i) keys += std::string(list[i].workflowId) + ",";
  return keys;
}

class HeldHandlesTest : public IntegrationTest {
 protected:
  // perm: REPORT 7 is 1200007, user 7 holds 1200007. other: only REPORT 8, also 1200007, and
  // user 7 holds 1200009 there.
  void SetUp() override {
    IntegrationTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(world().AddRow({"12", "REPORT", "d", "7", "Print", "1200007"}));
    ASSERT_TRUE(world().Grant(7, world().AddGroup("Print", "1200007", 4)));
    world().AddDataSource("other");
    ASSERT_TRUE(world().AddRow({"12", "REPORT", "d", "8", "Mail", "1200007"}, "other"));
    ASSERT_TRUE(world().Grant(7, world().AddGroup("Mail", "1200009", 4, "3", "other"), "other"));
    // Their files complete on disk, as a backup is, before a test moves them.
    qirra::db::DropIdleConnections();
  }

  // Binds a cache object and a directory handle, runs `change`, and checks that both read
  // what "perm" names now: "other", or, when `gone`, no database.
  void ExpectHeldHandlesFollow(const std::function<void()>& change, bool gone) {
    CZandrikObj* cache = _FunPvCreate();
    ASSERT_EQ(_FunPvInitObj(cache, 7), 1);
    ASSERT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 1);
    ASSERT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), 0);
    CGroupUserObj* directory = _ZandrikInitGruObj();
    ASSERT_EQ(GroupsOfUser7(directory), "1200007,");

    change();

    // The cache object's groups were loaded when it was bound; its rows are read now.
    EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 0);
    EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), gone ? 0 : 1);
    EXPECT_EQ(GroupsOfUser7(directory), gone ? "" : "1200009,");
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0);
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "8"), 0) << "user 7 holds 1200009 there";
    _wkDeleteGroupUserObj(directory);
    _FunPvDelete(cache);
  }
};

// Replacing or removing a database file that a connection holds open is POSIX by nature:
// Windows refuses both while any process has the file open.
#if !defined(_WIN32)
TEST_P(HeldHandlesTest, AFileReplacedByRenameIsReadAtTheNextCall) {
  if (GetParam() != Backend::kSqlite) GTEST_SKIP() << "about database files";
  ExpectHeldHandlesFollow(
      [&] {
        ASSERT_EQ(std::rename(world().dir().File("other.db").c_str(),
                              world().dir().File("perm.db").c_str()),
                  0);
      },
      false);
}

TEST_P(HeldHandlesTest, ARemovedFileAnswersAsAMissingDatabase) {
  if (GetParam() != Backend::kSqlite) GTEST_SKIP() << "about database files";
  ExpectHeldHandlesFollow([&] { ASSERT_EQ(std::remove(world().dir().File("perm.db").c_str()), 0); },
                          true);
}

TEST_P(HeldHandlesTest, AHandleWhoseFileWasRemovedReadsTheFilePutBack) {
  if (GetParam() != Backend::kSqlite) GTEST_SKIP() << "about database files";
  CZandrikObj* cache = _FunPvCreate();
  ASSERT_EQ(_FunPvInitObj(cache, 7), 1);
  ASSERT_EQ(std::remove(world().dir().File("perm.db").c_str()), 0);
  EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 0);
  EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), 0);
  ASSERT_EQ(
      std::rename(world().dir().File("other.db").c_str(), world().dir().File("perm.db").c_str()),
      0);
  EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), 1);
  _FunPvDelete(cache);
}
#endif

TEST_P(HeldHandlesTest, ARegistryEntryThatPointsElsewhereIsFollowed) {
  ExpectHeldHandlesFollow(
      [&] {
        const auto& other = world().store("other");
        world().dir().Write("datasources.ini", "[perm]\n" + other.Section("other.db") +
                                                   "[other]\n" + other.Section("other.db"));
      },
      false);
}

// Another session changes the permission table's columns between checks: a cache object's
// held handle and the one-shot checks' new handles answer as before, and none fails.
TEST_P(HeldHandlesTest, ColumnsChangedElsewhereBetweenChecksFailNoCheck) {
  CZandrikObj* cache = _FunPvCreate();
  ASSERT_EQ(_FunPvInitObj(cache, 7), 1);
  ASSERT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 1);
  ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
  auto raw = qirra::db::testing::RawDatabase::Open(world().store());
  const bool postgres = GetParam() == Backend::kPostgresql;
  const std::string changes[] = {
      "ALTER TABLE \"FUN_PERMISSIONS\" ADD COLUMN \"EXTRA\" TEXT",
      "ALTER TABLE \"FUN_PERMISSIONS\" DROP COLUMN \"MENUNAME\"",
      postgres ? "ALTER TABLE \"FUN_PERMISSIONS\" ALTER COLUMN \"WORKFLOWID\" TYPE VARCHAR(20)"
               : "",
  };
  for (const std::string& change : changes) {
    if (change.empty()) continue;  // SQLite changes no column's type
    SCOPED_TRACE(change);
    ASSERT_EQ(raw->Exec(change), qirra::db::testing::RawResult::kOk);
    EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 1);
    EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), 0);
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "8"), 0);
    EXPECT_EQ(_FunPvInitObj(cache, 7), 1);
  }
  _FunPvDelete(cache);
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(HeldHandlesTest);

}  // namespace
}  // namespace zandrik::testing
