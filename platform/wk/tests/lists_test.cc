// Lists: the top level of a type, a user's groups, a subtree, a group's members.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qirra/memo.h"
#include "qirra/wk_grants.h"
#include "wk_fixture.h"

namespace wk_test {
namespace {

std::vector<std::string> Codes(const GroupInfo* list, int count) {
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) codes.emplace_back(list[i].code);
  return codes;
}

using CodeList = std::vector<std::string>;

// The names of the user's groups of type 3, each followed by '|'; `list` is set to the list.
std::string NamesOf(CGroupUserObj* handle, AFX_LONG user, GroupInfo*& list) {
  int count = _wkGetOneUserGroups(handle, user, 3, &list, 1);
  std::string joined;
  for (int i = 0; i < count; ++i) joined += std::string(list[i].name) + "|";
  return joined;
}

TEST_P(WkTest, TheTopLevelHoldsGroupsGeneratedDirectlyUnderTheTypeNumber) {
  const std::string root = Generate(handle_, "3");
  Add(MakeGroup("root", root, "", 1));
  Add(MakeGroup("class", Generate(handle_, root.c_str()), "c", 2));
  Add(MakeGroup("older root", "3000000", "", 1));  // created later, sorts first
  Add(MakeGroup("other type", "3000005", "", 1, 4));
  Add(MakeGroup("other parent", "4000001", "", 1));
  Add(MakeGroup("seven digits", "30000012", "", 1));
  Add(MakeGroup("not digits", "300000a", "", 1));

  GroupInfo* list = nullptr;
  int count = _wkGetOneGroupSubGroups(handle_, 0, 3, &list, 1);
  EXPECT_EQ(Codes(list, count), (CodeList{"3000000", root}));
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[1].name, "root");

  count = _wkGetOneGroupSubGroups(handle_, 0, 4, &list, 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);

  list = reinterpret_cast<GroupInfo*>(this);
  EXPECT_EQ(_wkGetOneGroupSubGroups(handle_, 1, 3, &list, 1), 0);
  EXPECT_EQ(list, nullptr);
}

// The listing seeks from one top-level code past the tree below it: every code that could
// stand in the way of a seek (codes below a child, shorter and stray codes that sort among
// the children, a child missing whose subtree exists) is here, each marked whether it is a
// top-level group of type 3.
TEST_P(WkTest, TheTopLevelIsExactlyTheChildrenWhateverLiesBetweenThem) {
  struct Case {
    const char* code;
    std::int16_t groupType;
    bool topLevel;
  };
  const Case cases[] = {
      {"2999999", 3, false},              // below the range
      {"3000000", 3, true},               // its first code
      {"3000000000001", 3, false},        // below a child
      {"3000000000001000001", 3, false},  // deeper
      {"300000a", 3, false},              // not digits, among the children
      {"300001", 3, false},               // five digits: a prefix of the next child
      {"3000010", 3, true},
      {"3000010zz", 3, false},      // a child's code with more bytes
      {"3000011000001", 3, false},  // the tree of a child that does not exist
      {"3000012", 4, false},        // another type
      {"3000012000001", 3, false},  // below it
      {"3000013", 3, true},
      {"30000\xB0\xA1", 3, false},  // a double-byte character among the digits
      {"300009:", 3, false},        // sorts after every child of 300009
      {"3999999", 3, true},         // its last code
      {"3999999000001", 3, false},
      {"4000000", 3, false},  // above the range
  };
  CodeList expected;
  for (const Case& c : cases) {
    Add(MakeGroup(c.code, c.code, c.code, 1, c.groupType));
    if (c.topLevel) expected.push_back(c.code);
  }

  GroupInfo* list = nullptr;
  int count = _wkGetOneGroupSubGroups(handle_, 0, 3, &list, 1);
  EXPECT_EQ(Codes(list, count), expected);
  for (int i = 0; i < count; ++i) EXPECT_STREQ(list[i].name, list[i].code);
}

TEST_P(WkTest, AUsersGroupsOfOneTypeComeOrderedByCode) {
  Add(MakeGroup("c", "3000003", "3"));
  Add(MakeGroup("a", "3000001000001", "1"));
  Add(MakeGroup("b", "3000002", "2"));
  Add(MakeGroup("other type", "3000000", "0", 2, 4));
  Add(MakeGroup("not a member", "3000004", "4"));
  for (const char* code : {"3000003", "3000001000001", "3000002", "3000000"})
    ASSERT_EQ(_wkAddUserToGroup(handle_, 5, code), 1);
  ASSERT_EQ(_wkAddUserToGroup(handle_, 6, "3000004"), 1);

  GroupInfo* list = nullptr;
  int count = _wkGetOneUserGroups(handle_, 5, 3, &list, 1);
  EXPECT_EQ(Codes(list, count), (CodeList{"3000001000001", "3000002", "3000003"}));
  count = _wkGetOneUserGroups(handle_, 5, 4, &list, 1);
  EXPECT_EQ(Codes(list, count), (CodeList{"3000000"}));

  for (AFX_LONG user : {0, -5, 7}) {
    list = reinterpret_cast<GroupInfo*>(this);
    EXPECT_EQ(_wkGetOneUserGroups(handle_, user, 3, &list, 1), 0) << user;
    EXPECT_EQ(list, nullptr) << user;
  }
}

// A user's list may be given again without a query while nothing was committed: every change,
// made on this handle, on another or by another connection, shows at the next call.
TEST_P(WkTest, AUsersListShowsEveryChangeAtTheNextCall) {
  Add(MakeGroup("a", "3000001", "1"));
  Add(MakeGroup("b", "3000002", "2"));
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000001"), 1);
  GroupInfo* list = nullptr;
  auto names = [&] { return NamesOf(handle_, 5, list); };
  ASSERT_EQ(names(), "a|");
  ASSERT_EQ(names(), "a|");

  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000002"), 1);
  EXPECT_EQ(names(), "a|b|");

  CGroupUserObj* other = _wkCreateGroupUserObj();
  Bind(other, "wk");
  ASSERT_EQ(_wkRemoveUserFromGroup(other, 5, "3000001"), 1);
  EXPECT_EQ(names(), "b|");
  GroupInfo renamed = MakeGroup("b renamed", "3000002", "2");
  ASSERT_EQ(_wkUpdateGroupInfo(other, WK_BY_CODE, "3000002", 0, &renamed), 1);
  EXPECT_EQ(names(), "b renamed|");
  _wkDeleteGroupUserObj(other);

  // Another connection altogether, as another process would write.
  auto raw = qirra::db::testing::RawDatabase::Open(*store_, "wk.db");
  ASSERT_EQ(raw->Exec("DELETE FROM wk_memberships"), qirra::db::testing::RawResult::kOk);
  EXPECT_EQ(names(), "");
  // Another user is another list.
  ASSERT_EQ(_wkAddUserToGroup(handle_, 6, "3000001"), 1);
  int count = _wkGetOneUserGroups(handle_, 6, 3, &list, 1);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(list[0].name, "a");
  EXPECT_EQ(names(), "");
}

// On SQLite a commit to another table leaves a user's list as it was read: the directory's
// stamp vouches that its tables are unchanged. Seen here through a write that puts the stamp
// back as it was, which no writer of the directory does: the list read before is given.
TEST_P(WkTest, OnSqliteACommitElsewhereEndsNoUsersList) {
  if (!sqlite() || qirra::MemoOff(qirra::Memo::kGroups))
    GTEST_SKIP() << "SQLite's directory stamp, a memo";
  Add(MakeGroup("a", "3000001", "1"));
  Add(MakeGroup("b", "3000002", "2"));
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000001"), 1);
  auto raw = Raw();
  // A schema change of its own ends what the stamp vouched for.
  ASSERT_EQ(raw->Exec("CREATE TABLE elsewhere (x)"), qirra::db::testing::RawResult::kOk);
  GroupInfo* list = nullptr;
  ASSERT_EQ(NamesOf(handle_, 5, list), "a|");
  ASSERT_EQ(raw->Exec("INSERT INTO elsewhere VALUES (1); "
                      "BEGIN; CREATE TEMP TABLE kept AS SELECT * FROM wk_list_stamps; "
                      "INSERT INTO wk_memberships (user_id, group_id) "
                      "SELECT 5, id FROM wk_groups WHERE code = '3000002'; "
                      "DELETE FROM wk_list_stamps; "
                      "INSERT INTO wk_list_stamps SELECT * FROM temp.kept; "
                      "COMMIT"),
            qirra::db::testing::RawResult::kOk);
  EXPECT_EQ(NamesOf(handle_, 5, list), "a|");
  ASSERT_EQ(raw->Exec("INSERT INTO elsewhere VALUES (2); UPDATE wk_groups SET name = 'c'"),
            qirra::db::testing::RawResult::kOk);
  EXPECT_EQ(NamesOf(handle_, 5, list), "c|c|");
}

// A list read before is made anew after each change of the groups it holds: memberships of
// groups made out of code order, of another type, or with a code longer than a record holds
// (cut in the record), and (on SQLite, which leaves foreign keys unchecked) a group made for a
// membership that names it, or removed under its memberships.
TEST_P(WkTest, AUsersListFollowsEachChangeOfTheGroupsItHoldsInCodeOrder) {
  const std::string longCode = "3000001" + std::string(45, '5');
  auto raw = Raw();
  for (const char* code : {"3000004", "3000002", "3000001", "3000003"})
    Add(MakeGroup("g", code, "1"));
  Add(MakeGroup("g", "3000005", "1", 2, 4));
  ASSERT_EQ(raw->Exec("INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, "
                      "extra_text2, level, group_type, reserved_head_hex, reserved_tail_hex) "
                      "VALUES ('" +
                      longCode + "', 'g', '1', '', '', '', 2, 3, '', '')"),
            qirra::db::testing::RawResult::kOk);
  auto grant = [](const std::string& code) {
    return "INSERT INTO wk_memberships (user_id, group_id) SELECT 5, id FROM wk_groups WHERE "
           "code = '" +
           code + "';";
  };
  auto revoke = [](const std::string& code) {
    return "DELETE FROM wk_memberships WHERE user_id = 5 AND group_id = (SELECT id FROM "
           "wk_groups WHERE code = '" +
           code + "');";
  };
  const std::string cut = longCode.substr(0, 40);
  struct Step {
    std::string sql;
    CodeList codes;
    bool sqliteOnly = false;
  };
  const Step steps[] = {
      {grant("3000002"), {"3000002"}},
      {grant("3000004"), {"3000002", "3000004"}},
      {"BEGIN;" + grant("3000003") + grant("3000001") + "COMMIT;",
       {"3000001", "3000002", "3000003", "3000004"}},
      {grant("3000005"), {"3000001", "3000002", "3000003", "3000004"}},
      {revoke("3000002"), {"3000001", "3000003", "3000004"}},
      {grant(longCode), {"3000001", cut, "3000003", "3000004"}},
      {"BEGIN;" + revoke("3000001") + revoke("3000004") + grant("3000002") + "COMMIT;",
       {cut, "3000002", "3000003"}},
      {"DELETE FROM wk_memberships WHERE user_id = 5", {}},
      {grant("3000004"), {"3000004"}},
      {"INSERT INTO wk_memberships (user_id, group_id) VALUES (5, 999)", {"3000004"}, true},
      {"INSERT INTO wk_groups (id, code, name, workflow_id, address, extra_text1, extra_text2, "
       "level, group_type, reserved_head_hex, reserved_tail_hex) "
       "VALUES (999, '3000000', 'g', '1', '', '', '', 2, 3, '', '')",
       {"3000000", "3000004"},
       true},
      {"DELETE FROM wk_groups WHERE code = '3000004'", {"3000000"}, true},
  };
  GroupInfo* list = nullptr;
  for (const Step& step : steps) {
    if (step.sqliteOnly && !sqlite()) continue;
    ASSERT_EQ(raw->Exec(step.sql), qirra::db::testing::RawResult::kOk) << step.sql;
    int count = _wkGetOneUserGroups(handle_, 5, 3, &list, 1);
    EXPECT_EQ(Codes(list, count), step.codes) << step.sql;
    ASSERT_EQ(_wkGetOneUserGroups(handle_, 6, 3, &list, 1), 0);  // another user in between
  }
}

// While another connection grants a user groups one at a time, in code order, renames every
// group halfway, and then takes the groups away in the same order (each write its own commit),
// every list given meanwhile is one that the database held at some moment: the first k groups
// or the last ones, all of one name. A list kept across a commit, or made anew from records and
// ids of different moments, would show another.
TEST_P(WkTest, AUsersListIsAlwaysOneTheDatabaseHeldWhileAnotherConnectionWrites) {
  constexpr int kGroups = 40;
  constexpr int kRounds = 3;
  CodeList codes;
  for (int i = 1; i <= kGroups; ++i) {
    codes.push_back(std::to_string(3000000 + i));
    Add(MakeGroup("g", codes.back(), std::to_string(i)));
  }
  std::vector<std::string> writes;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kGroups; ++i) {
      if (i == kGroups / 2)
        writes.push_back("UPDATE wk_groups SET name = 'round " + std::to_string(round) + "'");
      writes.push_back(
          "INSERT INTO wk_memberships (user_id, group_id) SELECT 5, id FROM "
          "wk_groups WHERE code = '" +
          codes[i] + "'");
    }
    for (const std::string& code : codes)
      writes.push_back(
          "DELETE FROM wk_memberships WHERE user_id = 5 AND group_id = (SELECT id "
          "FROM wk_groups WHERE code = '" +
          code + "')");
  }
  std::atomic<bool> done{false};
  std::string writeFailure;
  std::thread writer([&] {
    auto raw = Raw();
    for (const std::string& sql : writes) {
      // SQLite answers a writer that has no busy timeout "database is locked" now and then on
      // a loaded machine while the reader's connection reads beside it: this writer waits, as
      // one with a busy timeout (the library's own connections have one) would.
      qirra::db::testing::RawResult result;
      for (int tries = 0;
           (result = raw->Exec(sql)) == qirra::db::testing::RawResult::kBusy && tries < 5000;
           ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (result != qirra::db::testing::RawResult::kOk) {
        writeFailure = sql;
        break;
      }
    }
    done = true;
  });
  int lists = 0;
  std::string wrong;
  GroupInfo* list = nullptr;
  while (!done && wrong.empty()) {
    int count = _wkGetOneUserGroups(handle_, 5, 3, &list, 1);
    CodeList seen = Codes(list, count);
    bool oneName = true;
    for (int i = 1; i < count; ++i)
      oneName = oneName && std::strcmp(list[i].name, list[0].name) == 0;
    if (!oneName || (seen != CodeList(codes.begin(), codes.begin() + count) &&
                     seen != CodeList(codes.end() - count, codes.end()))) {
      for (int i = 0; i < count; ++i) wrong += seen[i] + ":" + list[i].name + " ";
    }
    ++lists;
  }
  writer.join();
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(writeFailure, "");
  EXPECT_GT(lists, 0);
  EXPECT_EQ(_wkGetOneUserGroups(handle_, 5, 3, &list, 1), 0);
}

// What the stamps vouch for holds only while their triggers stand as init-db made them: with one
// missing, changed, disabled or made again after writes it did not see, or the stamps' row gone,
// a write shows at the next call all the same. init-db puts everything back. On PostgreSQL every
// call asks the server, in one round trip, for the list and the stamps together.
TEST_P(WkTest, AListIsVouchedForOnlyByTheTriggersAsMade) {
  Add(MakeGroup("a", "3000001", "1"));
  Add(MakeGroup("b", "3000002", "2"));
  const std::string addB =
      "INSERT INTO wk_memberships (user_id, group_id) "
      "SELECT 5, id FROM wk_groups WHERE code = '3000002'";
  const std::string renameA = "UPDATE wk_groups SET name = 'a2' WHERE code = '3000001'";
  const std::string removeA = "DELETE FROM wk_memberships WHERE user_id = 5";
  struct Case {
    const char* what;
    std::string before;  // before the list is read
    std::string write;
    const char* names;
  };
  std::vector<Case> cases = {
      {"a membership added", "", addB, "a|b|"},
      {"a group renamed", "", renameA, "a2|"},
      {"a membership removed", "", removeA, ""},
      {"the stamps' row removed", "DELETE FROM wk_list_stamps", addB, "a|b|"},
  };
  const std::vector<Case> sqliteCases = {
      {"the insert trigger dropped", "DROP TRIGGER wk_memberships_stamp_after_INSERT", addB,
       "a|b|"},
      {"the update trigger doing nothing",
       "DROP TRIGGER wk_groups_stamp_after_UPDATE; CREATE TRIGGER wk_groups_stamp_after_UPDATE "
       "AFTER UPDATE ON wk_groups BEGIN SELECT 1; END",
       renameA, "a2|"},
      {"the delete trigger made again after a write it missed", "",
       "DROP TRIGGER wk_memberships_stamp_after_DELETE; " + removeA +
           "; CREATE TRIGGER wk_memberships_stamp_AFTER_DELETE AFTER DELETE ON wk_memberships "
           "BEGIN UPDATE wk_list_stamps SET lists_stamp = random() WHERE id = 1; "
           "END",
       ""},
      {"the update log's entry removed", "", renameA + "; DELETE FROM wk_group_updates", "a2|"},
      {"the update log's entry pushed out by 4,100 later ones", "",
       renameA +
           "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4100) "
           "INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, extra_text2, "
           "level, group_type, reserved_head_hex, reserved_tail_hex) "
           "SELECT '4' || i, 'g', '0', '', '', '', 2, 4, '', '' FROM n; "
           "UPDATE wk_groups SET name = 'h' WHERE group_type = 4",
       "a2|"},
      {"a group replaced under its id", "",
       "INSERT OR REPLACE INTO wk_groups (id, code, name, workflow_id, address, extra_text1, "
       "extra_text2, level, group_type, reserved_head_hex, reserved_tail_hex) SELECT id, code, "
       "'a2', workflow_id, '', '', '', level, group_type, '', '' FROM wk_groups "
       "WHERE code = '3000001'",
       "a2|"},
      {"a group removed and made again under its id", "",
       "CREATE TEMP TABLE old AS SELECT * FROM wk_groups WHERE code = '3000001'; "
       "DELETE FROM wk_groups WHERE code = '3000001'; UPDATE temp.old SET name = 'a2'; "
       "INSERT INTO wk_groups SELECT * FROM temp.old; DROP TABLE temp.old",
       "a2|"},
  };
  const std::vector<Case> postgresCases = {
      {"the memberships truncated", "", "TRUNCATE wk_memberships", ""},
      {"written by a session whose search_path does not name the schema", "",
       "BEGIN; SET LOCAL search_path = pg_catalog; UPDATE " + store_->schema() +
           ".wk_groups SET name = 'a2' WHERE code = '3000001'; COMMIT",
       "a2|"},
      {"the trigger disabled", "ALTER TABLE wk_memberships DISABLE TRIGGER wk_list_stamps", addB,
       "a|b|"},
      {"the trigger enabled for local writes only",
       "ALTER TABLE wk_groups ENABLE TRIGGER wk_list_stamps", renameA, "a2|"},
      {"the function doing nothing",
       "CREATE OR REPLACE FUNCTION wk_list_stamps_moved() RETURNS trigger LANGUAGE plpgsql "
       "AS $$ BEGIN RETURN NULL; END $$",
       renameA, "a2|"},
      {"the trigger made again after a write it missed", "",
       "DROP TRIGGER wk_list_stamps ON wk_memberships; " + removeA +
           "; CREATE TRIGGER wk_list_stamps AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "
           "wk_memberships FOR EACH STATEMENT EXECUTE FUNCTION wk_list_stamps_moved(); "
           "ALTER TABLE wk_memberships ENABLE ALWAYS TRIGGER wk_list_stamps",
       ""},
  };
  for (const Case& c : sqlite() ? sqliteCases : postgresCases) cases.push_back(c);
  auto raw = Raw();
  // On SQLite a commit elsewhere, which moves the commit mark, leaves the stamps to vouch.
  const std::string elsewhere = sqlite() ? "INSERT INTO elsewhere VALUES (1)" : "";
  if (sqlite()) {
    ASSERT_EQ(raw->Exec("CREATE TABLE elsewhere (x)"), qirra::db::testing::RawResult::kOk);
  }
  GroupInfo* list = nullptr;
  std::uint64_t roundTrips = 0;
  auto names = [&] {
    std::uint64_t before = qirra::db::ServerRoundTrips();
    std::string joined = NamesOf(handle_, 5, list);
    roundTrips = qirra::db::ServerRoundTrips() - before;
    return joined;
  };
  names();  // a session prepares the statement once
  for (const Case& c : cases) {
    ASSERT_EQ(_wkCreateSchema(handle_), 1) << c.what;
    ASSERT_EQ(raw->Exec("DELETE FROM wk_memberships; UPDATE wk_groups SET name = 'a' WHERE "
                        "code = '3000001'; INSERT INTO wk_memberships (user_id, group_id) "
                        "SELECT 5, id FROM wk_groups WHERE code = '3000001'"),
              qirra::db::testing::RawResult::kOk)
        << c.what;
    // The list is read (and kept) once the stamps' triggers are as `before` leaves them.
    for (const std::string& sql : {c.before, elsewhere}) {
      if (!sql.empty()) {
        ASSERT_EQ(raw->Exec(sql), qirra::db::testing::RawResult::kOk) << c.what;
      }
      ASSERT_EQ(names(), "a|") << c.what;
      if (!sqlite()) {
        EXPECT_EQ(roundTrips, 1u) << c.what;
      }
    }
    ASSERT_EQ(raw->Exec(c.write), qirra::db::testing::RawResult::kOk) << c.what;
    EXPECT_EQ(names(), c.names) << c.what;
    if (!sqlite()) {
      EXPECT_EQ(roundTrips, 1u) << c.what;
    }
  }
  if (sqlite() || qirra::MemoOff(qirra::Memo::kGroups)) return;

  // What the server does not send is the list held: seen through a write that puts the stamps
  // back as they were, which no writer of the directory does.
  ASSERT_EQ(_wkCreateSchema(handle_), 1);
  ASSERT_EQ(raw->Exec(addB), qirra::db::testing::RawResult::kOk);
  ASSERT_EQ(names(), "b|");
  ASSERT_EQ(raw->Exec("BEGIN; CREATE TEMP TABLE kept AS SELECT * FROM wk_list_stamps; "
                      "UPDATE wk_groups SET name = 'unstamped'; "
                      "UPDATE wk_list_stamps d SET records_stamp = k.records_stamp, "
                      "lists_stamp = k.lists_stamp FROM kept k; COMMIT"),
            qirra::db::testing::RawResult::kOk);
  EXPECT_EQ(names(), "b|");
}

// A thread that lists users in turn, one of them in many groups, gets each user's own list at
// every call: after another user's, after a change, and whatever the caller wrote into the
// list it was handed before.
// What a caller writes into its list changes no other list, on its handle or another: user 5's
// list is large enough to be lent as pages (user_group_list.h).
TEST_P(WkTest, UsersListedInTurnGetTheirOwnListsEveryTime) {
  constexpr int kMany = 600;
  for (int i = 0; i < kMany; ++i) {
    std::string code = "3";
    code += std::to_string(1000000 + i).substr(1);
    std::string name = "g";
    name += std::to_string(i);
    Add(MakeGroup(name, code, std::to_string(i + 1)));
    ASSERT_EQ(_wkAddUserToGroup(handle_, 5, code.c_str()), 1);
    if (i < 2) {
      ASSERT_EQ(_wkAddUserToGroup(handle_, 6, code.c_str()), 1);
    }
  }
  GroupInfo* list = nullptr;
  auto listOf = [&](AFX_LONG user) { return NamesOf(handle_, user, list); };
  std::string many;
  for (int i = 0; i < kMany; ++i) {
    many += "g";
    many += std::to_string(i);
    many += "|";
  }
  CGroupUserObj* other = _wkCreateGroupUserObj();
  Bind(other, "wk");
  GroupInfo* otherList = nullptr;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(listOf(5), many) << round;
    std::strcpy(list[0].name, "written by the caller");
    std::strcpy(list[kMany - 1].name, "written by the caller");
    ASSERT_EQ(NamesOf(other, 5, otherList), many) << round;
    ASSERT_EQ(listOf(6), "g0|g1|") << round;
    std::strcpy(list[1].name, "written by the caller");
  }
  ASSERT_EQ(_wkRemoveUserFromGroup(other, 5, "3000000"), 1);
  _wkDeleteGroupUserObj(other);
  EXPECT_EQ(listOf(6), "g0|g1|");
  EXPECT_EQ(listOf(5), many.substr(3));
}

// The numbers that a list handed out grants, as the directory tells them without the list read:
// those of the list as the memo keeps it; unknown after another list call, or with no memo.
TEST_P(WkTest, TheDirectoryTellsTheNumbersThatTheListHandedOutGrants) {
  Add(MakeGroup("a", "3000000", "12"));
  Add(MakeGroup("b", "3000001", "7"));
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000000"), 1);
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000001"), 1);
  const qirra::wk::NumberRule number = [](const GroupInfo& group) noexcept -> std::int32_t {
    return std::atoi(group.workflowId);
  };
  using qirra::wk::Listed;
  GroupInfo* list = nullptr;
  for (int round = 0; round < 2; ++round) {  // read, then given again
    ASSERT_EQ(_wkGetOneUserGroups(handle_, 5, 3, &list, 1), 2);
    if (qirra::MemoOff(qirra::Memo::kGroups)) {
      EXPECT_EQ(qirra::wk::ListedGrant(handle_, number, 7), Listed::kUnknown);
      continue;
    }
    EXPECT_EQ(qirra::wk::ListedGrant(handle_, number, 7), Listed::kGrants) << round;
    EXPECT_EQ(qirra::wk::ListedGrant(handle_, number, 12), Listed::kGrants) << round;
    EXPECT_EQ(qirra::wk::ListedGrant(handle_, number, 8), Listed::kGrantsNot) << round;
  }
  ASSERT_EQ(_wkGetOneGroupSubGroups(handle_, 0, 3, &list, 1), 2);
  EXPECT_EQ(qirra::wk::ListedGrant(handle_, number, 7), Listed::kUnknown);
  EXPECT_EQ(qirra::wk::ListedGrant(nullptr, number, 7), Listed::kUnknown);
}

// On a server with its default planner settings, a user in a few hundred of many groups has
// them found through the indexes, once the tables were analyzed as init-db does: the plan of
// the directory's own prepared statement, on the session that ran it.
TEST_P(WkTest, AUsersGroupsAreFoundThroughTheIndexesOnPostgresql) {
  if (sqlite()) GTEST_SKIP() << "PostgreSQL's planner";
  auto raw = Raw();
  ASSERT_EQ(raw->Exec("INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, "
                      "extra_text2, level, group_type, reserved_head_hex, reserved_tail_hex) "
                      "SELECT '3' || lpad(i::text, 6, '0'), 'g', i::text, '', '', '', 4, 3, "
                      "'', '' FROM generate_series(1, 20000) i; "
                      "INSERT INTO wk_memberships (user_id, group_id) "
                      "SELECT 5, id FROM wk_groups WHERE id % 100 = 0"),
            qirra::db::testing::RawResult::kOk);
  ASSERT_EQ(_wkCreateSchema(handle_), 1);  // init-db again: the tables are analyzed
  EXPECT_EQ(raw->Text("SELECT reltuples FROM pg_class WHERE oid = 'wk_groups'::regclass"), "20000");
  GroupInfo* list = nullptr;
  ASSERT_EQ(_wkGetOneUserGroups(handle_, 5, 3, &list, 1), 200);

  qirra::db::Lease session = OwnConnection();  // the pool's one idle session: the same
  ASSERT_TRUE(session);
  qirra::db::Statement* name = session->Prepare(
      "SELECT name, statement LIKE '%FROM wk_list_stamps d%' FROM pg_prepared_statements "
      "WHERE statement LIKE '%JOIN wk_memberships%'");
  ASSERT_NE(name, nullptr);
  name->Reset();
  ASSERT_EQ(name->Step(), qirra::db::Status::kRow);
  std::string statement(name->ColumnText(0));
  // The list asked with the stamps (as it runs when no list is held: no stamp, none known),
  // or plainly, with every memo off.
  const bool stamped = name->ColumnText(1) == "t";
  name->Reset();
  qirra::db::Statement* explain = session->Prepare(
      "EXPLAIN EXECUTE " + statement + (stamped ? "(5, 3, NULL, NULL, NULL)" : "(5, 3)"));
  ASSERT_NE(explain, nullptr);
  explain->Reset();
  std::string plan;
  while (explain->Step() == qirra::db::Status::kRow)
    plan.append(explain->ColumnText(0)).append("\n");
  explain->Reset();
  EXPECT_EQ(plan.find("Seq Scan on wk_groups"), std::string::npos) << plan;
  EXPECT_NE(plan.find("Index Scan using wk_groups_pkey"), std::string::npos) << plan;
}

// Under PostgreSQL's change signal a user's list is read once and given again until a write
// elsewhere is signalled; init-db (here _wkCreateSchema) puts the triggers on the tables.
TEST_P(WkTest, UnderTheChangeSignalAUsersListIsKeptUntilAWriteIsSignalled) {
  if (sqlite() || qirra::MemoOff(qirra::Memo::kGroups))
    GTEST_SKIP() << "PostgreSQL's change signal, a memo";
  CGroupUserObj* handle = HandleUnderChangeSignal();
  ASSERT_NE(handle, nullptr);
  Add(MakeGroup("a", "3000001", "1"));
  ASSERT_EQ(_wkAddUserToGroup(handle, 5, "3000001"), 1);
  GroupInfo* list = nullptr;
  auto count = [&](std::uint64_t* roundTrips) {
    std::uint64_t before = qirra::db::ServerRoundTrips();
    int n = _wkGetOneUserGroups(handle, 5, 3, &list, 1);
    *roundTrips = qirra::db::ServerRoundTrips() - before;
    return n;
  };
  std::uint64_t roundTrips = 0;
  ASSERT_EQ(count(&roundTrips), 1);
  // The listener's look once a second may fall into one call, never into all three.
  std::uint64_t fewest = ~std::uint64_t{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(count(&roundTrips), 1);
    fewest = std::min(fewest, roundTrips);
  }
  EXPECT_EQ(fewest, 0u);

  Add(MakeGroup("b", "3000002", "2"));
  auto raw = Raw();
  ASSERT_EQ(raw->Exec("INSERT INTO wk_memberships (user_id, group_id) "
                      "SELECT 5, id FROM wk_groups WHERE code = '3000002'"),
            qirra::db::testing::RawResult::kOk);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int seen = 0;
  while (seen != 2 && std::chrono::steady_clock::now() < deadline) seen = count(&roundTrips);
  EXPECT_EQ(seen, 2);
  _wkDeleteGroupUserObj(handle);
}

// Under the change signal a signalled write asks the server again, and the list kept is given
// while the directory's stamps stand: seen through a write that puts them back as they were,
// which no writer of the directory does. A write that moves them shows.
TEST_P(WkTest, UnderTheChangeSignalASignalledWriteSendsTheListOnlyWhenTheStampsMoved) {
  if (sqlite() || qirra::MemoOff(qirra::Memo::kGroups))
    GTEST_SKIP() << "PostgreSQL's change signal, a memo";
  CGroupUserObj* handle = HandleUnderChangeSignal();
  ASSERT_NE(handle, nullptr);
  Add(MakeGroup("a", "3000001", "1"));
  Add(MakeGroup("b", "3000002", "2"));
  ASSERT_EQ(_wkAddUserToGroup(handle, 5, "3000001"), 1);
  GroupInfo* list = nullptr;
  ASSERT_EQ(NamesOf(handle, 5, list), "a|");
  auto raw = Raw();
  ASSERT_EQ(raw->Exec("BEGIN; CREATE TEMP TABLE kept AS SELECT * FROM wk_list_stamps; "
                      "INSERT INTO wk_memberships (user_id, group_id) "
                      "SELECT 5, id FROM wk_groups WHERE code = '3000002'; "
                      "UPDATE wk_list_stamps s SET records_stamp = k.records_stamp, "
                      "lists_stamp = k.lists_stamp FROM kept k WHERE s.id = k.id; COMMIT"),
            qirra::db::testing::RawResult::kOk);
  // Until the notice comes the list is given without a round trip; then the server is asked.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::uint64_t roundTrips = 0;
  while (roundTrips == 0 && std::chrono::steady_clock::now() < deadline) {
    std::uint64_t before = qirra::db::ServerRoundTrips();
    ASSERT_EQ(NamesOf(handle, 5, list), "a|");
    roundTrips = qirra::db::ServerRoundTrips() - before;
  }
  EXPECT_GT(roundTrips, 0u);
  EXPECT_EQ(NamesOf(handle, 5, list), "a|");
  ASSERT_EQ(raw->Exec("UPDATE wk_groups SET name = 'c'"), qirra::db::testing::RawResult::kOk);
  std::string seen;
  while (seen != "c|c|" && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5))
    seen = NamesOf(handle, 5, list);
  EXPECT_EQ(seen, "c|c|");
  _wkDeleteGroupUserObj(handle);
}

TEST_P(WkTest, GroupsBelowACodeAreItsWholeSubtree) {
  for (const char* code : {"3000002", "3000001000002", "3000001", "3000001000001000001",
                           "3000001000001", "30000010", "2999999"})
    Add(MakeGroup(code, code, code));

  GroupInfo* list = nullptr;
  int count = _wkGetGroupsBelow(handle_, "3000001", &list);
  // Byte order: "30000010" is a prefix of "3000001000001" and sorts before it.
  EXPECT_EQ(Codes(list, count),
            (CodeList{"30000010", "3000001000001", "3000001000001000001", "3000001000002"}));
  count = _wkGetGroupsBelow(handle_, "", &list);
  EXPECT_EQ(count, 7);
  EXPECT_STREQ(list[0].code, "2999999");
  EXPECT_EQ(_wkGetGroupsBelow(handle_, "3000002", &list), 0);
  EXPECT_EQ(list, nullptr);
}

// Byte order, whatever the database's own collation: PostgreSQL's test database sorts by
// ICU's root collation, where "3_" < "3a" < "3A" < "3B".
TEST_P(WkTest, ListsAreInByteOrderOfTheCodes) {
  for (const char* code : {"3a", "3_", "3B", "3A", "4", "3a1"}) Add(MakeGroup(code, code, code));
  GroupInfo* list = nullptr;
  int count = _wkGetGroupsBelow(handle_, "3", &list);
  EXPECT_EQ(Codes(list, count), (CodeList{"3A", "3B", "3_", "3a", "3a1"}));
  count = _wkGetGroupsBelow(handle_, "3a", &list);
  EXPECT_EQ(Codes(list, count), (CodeList{"3a1"}));
  for (const char* code : {"3a", "3_", "3B"}) ASSERT_EQ(_wkAddUserToGroup(handle_, 8, code), 1);
  count = _wkGetOneUserGroups(handle_, 8, 3, &list, 1);
  EXPECT_EQ(Codes(list, count), (CodeList{"3B", "3_", "3a"}));
}

TEST_P(WkTest, MembershipsAreAddedOnceAndRemovedOnce) {
  Add(MakeGroup("g", "3000001", "1"));
  for (AFX_LONG user : {9, 2, 5, 2}) ASSERT_EQ(_wkAddUserToGroup(handle_, user, "3000001"), 1);
  AFX_LONG* users = nullptr;
  int count = _wkGetGroupUsers(handle_, "3000001", &users);
  EXPECT_EQ(std::vector<AFX_LONG>(users, users + count), (std::vector<AFX_LONG>{2, 5, 9}));

  EXPECT_EQ(_wkRemoveUserFromGroup(handle_, 5, "3000001"), 1);
  EXPECT_EQ(_wkRemoveUserFromGroup(handle_, 5, "3000001"), 0);
  count = _wkGetGroupUsers(handle_, "3000001", &users);
  EXPECT_EQ(std::vector<AFX_LONG>(users, users + count), (std::vector<AFX_LONG>{2, 9}));

  EXPECT_EQ(_wkAddUserToGroup(handle_, 3, "3000009"), 0);
  EXPECT_EQ(_wkAddUserToGroup(handle_, 0, "3000001"), 0);
  EXPECT_EQ(_wkAddUserToGroup(handle_, -1, "3000001"), 0);
  EXPECT_EQ(_wkRemoveUserFromGroup(handle_, 2, "3000009"), 0);
  EXPECT_EQ(_wkGetGroupUsers(handle_, "3000009", &users), 0);
  EXPECT_EQ(users, nullptr);
}

}  // namespace
}  // namespace wk_test
