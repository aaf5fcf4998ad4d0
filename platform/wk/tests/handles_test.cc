// Handles: binding, failing quietly when there is nothing to work on, independence.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qirra/wk_tables.h"
#include "wk_fixture.h"

namespace wk_test {
namespace {

// Calls every operation and expects each to fail: counts 0, null lists, empty outputs,
// records untouched.
void ExpectEverythingFails(CGroupUserObj* handle) {
  // Each output pointer starts as its own address, a value that is surely not null, so the null
  // check passes only if the failing call wrote null itself.
  GroupInfo* list = reinterpret_cast<GroupInfo*>(&list);
  EXPECT_EQ(_wkGetOneGroupSubGroups(handle, 0, 3, &list, 1), 0);
  EXPECT_EQ(list, nullptr);
  list = reinterpret_cast<GroupInfo*>(&list);
  EXPECT_EQ(_wkGetOneUserGroups(handle, 5, 3, &list, 1), 0);
  EXPECT_EQ(list, nullptr);
  list = reinterpret_cast<GroupInfo*>(&list);
  EXPECT_EQ(_wkGetGroupsBelow(handle, "", &list), 0);
  EXPECT_EQ(list, nullptr);
  AFX_LONG* users = reinterpret_cast<AFX_LONG*>(&users);
  EXPECT_EQ(_wkGetGroupUsers(handle, "3000001", &users), 0);
  EXPECT_EQ(users, nullptr);

  EXPECT_EQ(Generate(handle, "3"), "");
  GroupInfo record = MakeGroup("keep", "3000001", "1");
  // The copy is compared byte by byte, so a failed lookup that changed even a byte behind a
  // string's terminator would show.
  const GroupInfo before = record;
  EXPECT_EQ(_wkGetGroupInfo(handle, WK_BY_WORKFLOWID, "1", 0, &record), 0);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof(GroupInfo)), 0);
  EXPECT_EQ(_wkAddGroupInfo(handle, &record), 0);
  EXPECT_EQ(_wkUpdateGroupInfo(handle, WK_BY_CODE, "3000001", 0, &record), 0);
  EXPECT_EQ(_wkAddUserToGroup(handle, 5, "3000001"), 0);
  EXPECT_EQ(_wkRemoveUserFromGroup(handle, 5, "3000001"), 0);
}

TEST_P(WkTest, ANullHandleFailsEverywhere) {
  ExpectEverythingFails(nullptr);
  EXPECT_EQ(_wkSetGroupUserDsnLogPsw(nullptr, "wk", "", ""), 0);
  // This call stands outside the shared helper because it can succeed where the others fail: on a
  // handle bound to a missing SQLite file it makes the database.
  EXPECT_EQ(_wkCreateSchema(nullptr), 0);
  _wkDeleteGroupUserObj(nullptr);
}

TEST_P(WkTest, AHandleWithoutAWorkingDataSourceFailsEverywhere) {
  // A store without the directory's tables: an empty SQLite file, a schema of its own.
  qirra::db::testing::BackendStore empty(GetParam(), dir_.path());
  ASSERT_EQ(empty.problem(), "");
  // "missing" is an SQLite section under either backend, so the check for missing.db at the end
  // applies to both.
  dir_.Write("datasources.ini", "[wk]\n" + store_->Section("wk.db") +
                                    "[missing]\ndriver = sqlite\npath = missing.db\n" +
                                    "[empty]\n" + empty.Section("empty.db"));
  // SQLite takes a file of zero bytes as a valid database without tables, so binding to it
  // succeeds and the failures come from the operations.
  dir_.Write("empty.db", "");
  struct Case {
    const char* what;
    // Runs on a new handle and checks the binding's own answer; the helper then expects the same
    // failures whatever that answer was.
    std::function<void(CGroupUserObj*)> bind;
  };
  std::vector<Case> cases = {
      {"unbound", [](CGroupUserObj*) {}},
      {"unknown data source",
       [](CGroupUserObj* h) { EXPECT_EQ(_wkSetGroupUserDsnLogPsw(h, "nowhere", "", ""), 0); }},
      {"null data source",
       [](CGroupUserObj* h) {
         EXPECT_EQ(_wkSetGroupUserDsnLogPsw(h, nullptr, nullptr, nullptr), 0);
       }},
      {"database file missing",
       [](CGroupUserObj* h) { EXPECT_EQ(_wkSetGroupUserDsnLogPsw(h, "missing", "", ""), 0); }},
      {"no tables", [&](CGroupUserObj* h) { EXPECT_EQ(Bind(h, "empty"), 1); }},
  };
  if (!sqlite()) {
    // The server refuses the login; the data source itself is known.
    cases.push_back({"wrong password", [&](CGroupUserObj* h) {
                       EXPECT_EQ(
                           _wkSetGroupUserDsnLogPsw(h, "wk", store_->login().c_str(), "wrong"), 0);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A handle for each case keeps one case's binding from carrying over into the next.
    CGroupUserObj* handle = _wkCreateGroupUserObj();
    ASSERT_NE(handle, nullptr);
    c.bind(handle);
    ExpectEverythingFails(handle);
    _wkDeleteGroupUserObj(handle);
  }
  // SQLite's default open mode creates a missing file. Neither the refused binding nor the
  // operations tried after it may leave one behind.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.db")));
}

TEST_P(WkTest, BindingAnswersWhetherTheDatabaseAnswers) {
  EXPECT_EQ(Bind(handle_, "wk"), 1);
  EXPECT_EQ(Bind(handle_, "WK"), 1);  // names compare like sections
  EXPECT_EQ(Bind(handle_, "nowhere"), 0);
  // The failed binding has also ended the working one: the handle does not fall back to "wk".
  EXPECT_EQ(Generate(handle_, "3"), "");
  // Rebinding replaces the binding.
  EXPECT_EQ(Bind(handle_, "wk"), 1);
  // Still the first number, so the attempt while unbound used none up.
  EXPECT_EQ(Generate(handle_, "3"), "3000001");
}

TEST_P(WkTest, CreatingTheSchemaMakesTheDatabaseAndCanBeRepeated) {
  qirra::db::testing::BackendStore fresh(GetParam(), dir_.path());
  ASSERT_EQ(fresh.problem(), "");
  dir_.Write("datasources.ini", "[fresh]\n" + fresh.Section("sub/fresh.db"));
  // SQLite creates a missing file but not a missing directory.
  std::filesystem::create_directories(dir_.File("sub"));
  CGroupUserObj* handle = _wkCreateGroupUserObj();
  // SQLite: no file yet, so the binding finds no database; PostgreSQL: the server answers.
  EXPECT_EQ(Bind(handle, "fresh"), sqlite() ? 0 : 1);
  // On SQLite this follows a binding that answered 0: the handle must still remember a data source
  // that is known but has no database yet.
  EXPECT_EQ(_wkCreateSchema(handle), 1);
  if (sqlite()) {
    EXPECT_TRUE(std::filesystem::exists(dir_.File("sub/fresh.db")));
  }
  EXPECT_EQ(Generate(handle, "3"), "3000001");
  EXPECT_EQ(_wkCreateSchema(handle), 1);
  // Nothing was added since 3000001 was generated, so generating alone moves the number on. Had
  // the second schema call reset the tables, 3000001 would come again.
  EXPECT_EQ(Generate(handle, "3"), "3000002");
  _wkDeleteGroupUserObj(handle);
}

TEST_P(WkTest, TheTablesThatToolsLookForAreTheOnesTheSchemaMakes) {
  qirra::db::Lease connection = OwnConnection();
  ASSERT_TRUE(connection);
  for (const qirra::wk::TableShape& table : qirra::wk::kDirectoryTables) {
    SCOPED_TRACE(table.name);
    // Comparing vectors checks the order of the columns as well as their names.
    EXPECT_EQ(connection->TableColumns(table.name),
              std::vector<std::string>(table.columns.begin(), table.columns.end()));
  }
}

TEST_P(WkTest, HandlesAreIndependent) {
  Add(MakeGroup("root", "3000001", "", 1));
  CGroupUserObj* other = _wkCreateGroupUserObj();
  ASSERT_NE(other, handle_);
  // The fixture's handle and this one; a handle left undeleted would upset the count.
  EXPECT_EQ(_wkLiveHandleCount(), 2);
  ASSERT_EQ(Bind(other, "wk"), 1);

  GroupInfo* mine = nullptr;
  ASSERT_EQ(_wkGetOneGroupSubGroups(handle_, 0, 3, &mine, 1), 1);
  GroupInfo* theirs = nullptr;
  Add(MakeGroup("second root", "3000002", "", 1));
  ASSERT_EQ(_wkGetOneGroupSubGroups(other, 0, 3, &theirs, 1), 2);
  // The other handle's call leaves this handle's list as it was.
  EXPECT_STREQ(mine[0].name, "root");

  _wkDeleteGroupUserObj(other);
  EXPECT_EQ(_wkLiveHandleCount(), 1);
  // 3000001 and 3000002 were added with codes written out here, not generated, yet the next number
  // passes over both.
  EXPECT_EQ(Generate(handle_, "3"), "3000003");
  EXPECT_EQ(_wkGetOneGroupSubGroups(handle_, 0, 3, &mine, 1), 2);
}

}  // namespace
}  // namespace wk_test
