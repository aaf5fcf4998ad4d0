// Both checks end to end, on the real platform.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "integration_test.h"
#include "test_backend.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

// These tests put the one-shot check (_ZandrikFunIsExist) and the cached check (the _FunPv
// functions) through the same cases on a real data source and compare their answers. A test adds
// table rows that lead from plug-in and menu number to a WORKFLOWID, grants a user a group whose
// key is that number, then asks. A check allows when the row's number equals the key of a group
// the user holds. The one-shot check reads the directory afresh, while a cache answers from the
// groups loaded at its last Init, so changes made before or after Init give different results.
constexpr char kRoot[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能

// A cache object that is deleted when it goes out of scope.
class Cache {
 public:
  Cache() : obj_(_FunPvCreate()) {}
  ~Cache() { _FunPvDelete(obj_); }
  // A copy would hold the same pointer, and both destructors would then delete one object.
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  // Answers 1 when groups were loaded for the user and 0 when there were none. It says nothing
  // about a single function: a root-only member gets 1 and is still refused every numbered menu.
  int Init(AFX_LONG userId) { return _FunPvInitObj(obj_, userId); }
  int Check(CString plugin, AFX_LONG menu) { return _FunPvIsFunExist(obj_, plugin, menu); }

 private:
  CZandrikObj* obj_;
};

class ChecksTest : public IntegrationTest {
 protected:
  void SetUp() override {
    IntegrationTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this line the setup
    // would go on to use a world that may not be there.
    if (IsSkipped()) return;
    // The root has an empty key, which RootOnlyMemberHoldsOnlyRowsWithoutANumber depends on.
    root_ = world().AddGroup(kRoot, "", 1);
    // AddGroup returns the new group's code. A fatal failure here keeps the test body from
    // running, so no test adds nodes below a root that does not exist.
    ASSERT_FALSE(root_.empty());
  }

  // A menu node of the function tree below the root, with `key` as its workflowId.
  std::string AddMenuNode(const std::string& key) {
    // The returned code is what Grant and Revoke take; the key is only what the checks compare.
    return world().AddGroup("menu", key, 4, root_);
  }

  // The texts that vary are the plug-in name, the menu number and the WORKFLOWID; "12" is the same
  // in every row and is also the key of the plug-in node in PluginNodeMembershipGrantsNoMenuEntry.
  void AddRow(const std::string& plugin, const std::string& menu, const std::string& workflow) {
    // A failed assertion leaves only this helper: the test is marked failed but goes on without
    // the row.
    ASSERT_TRUE(world().AddRow({"12", plugin, "desc", menu, "name", workflow}));
  }

  std::string root_;
};

// User 7 holds key 1200007 only, so menu 7 is allowed, while menu 8, which leads to 1200008, is
// refused although its row exists. User 8 holds nothing, and menu 9 has no row. The names differ
// in letter case from the stored REPORT to show that case does not count.
TEST_P(ChecksTest, GrantedFunctionIsAllowedByBothChecksAndOthersRefused) {
  AddRow("REPORT", "7", "1200007");
  AddRow("REPORT", "8", "1200008");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));

  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 1);
  EXPECT_EQ(_ZandrikFunIsExist(7, "Report", "8"), 0);
  EXPECT_EQ(_ZandrikFunIsExist(8, "REPORT", "7"), 0);
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "9"), 0) << "no row";

  Cache cache;
  EXPECT_EQ(cache.Init(7), 1);
  EXPECT_EQ(cache.Check("report", 7), 1);
  EXPECT_EQ(cache.Check("rEpOrT", 7), 1);
  EXPECT_EQ(cache.Check("report", 8), 0);
  EXPECT_EQ(cache.Check("report", 9), 0);
  EXPECT_EQ(cache.Check("other", 7), 0);
}

// Matching ignores case against an upper-case row, so a check that changed the caller's text in
// place would leave "REPORT" here.
TEST_P(ChecksTest, CallersPluginNameIsUnchanged) {
  AddRow("REPORT", "7", "1200007");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  CString plugin("report");
  EXPECT_EQ(_ZandrikFunIsExist(7, plugin, "7"), 1);
  EXPECT_EQ(plugin, "report");
  Cache cache;
  cache.Init(7);
  EXPECT_EQ(cache.Check(plugin, 7), 1);
  EXPECT_EQ(plugin, "report");
}

// For menu 7 the row gives 1200007 and the root's empty key gives 0, so they differ. For menu 0
// both sides are empty and the one-shot check finds 0 equal to 0.
TEST_P(ChecksTest, RootOnlyMemberHoldsOnlyRowsWithoutANumber) {
  AddRow("REPORT", "7", "1200007");
  AddRow("REPORT", "0", "");
  ASSERT_TRUE(world().Grant(9, root_));

  EXPECT_EQ(_ZandrikFunIsExist(9, "report", "7"), 0);
  EXPECT_EQ(_ZandrikFunIsExist(9, "report", "0"), 1)
      << "empty WORKFLOWID and empty key both read 0";

  Cache cache;
  EXPECT_EQ(cache.Init(9), 1) << "the user has a group";
  EXPECT_EQ(cache.Check("report", 7), 0);
  EXPECT_EQ(cache.Check("report", 0), 0) << "the cache counts only numbers above 0";
}

// Here the letters are on the row's side; the next test puts them on the group's side. In both,
// only the leading digits count, so 1200007abc and 1200007 are equal.
TEST_P(ChecksTest, WorkflowIdWithTrailingLettersReadsAsItsNumber) {
  AddRow("REPORT", "7", "1200007abc");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 1);
  Cache cache;
  cache.Init(7);
  EXPECT_EQ(cache.Check("report", 7), 1);
}

TEST_P(ChecksTest, GroupKeyWithTrailingLettersMatchesTheBareNumber) {
  AddRow("REPORT", "7", "1200007");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007 old")));
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 1);
  Cache cache;
  cache.Init(7);
  EXPECT_EQ(cache.Check("report", 7), 1);
}

// The one-shot check compares plain numbers, so 0 matches 0 and -5 matches -5. The cache drops
// both keys as not above 0, yet Init still answers 1 because the user does have groups.
TEST_P(ChecksTest, NumbersOfZeroOrLessCountOnlyForTheOneShotCheck) {
  AddRow("REPORT", "0", "0");
  AddRow("REPORT", "1", "-5");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("0")));
  ASSERT_TRUE(world().Grant(7, AddMenuNode("-5")));

  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "0"), 1);
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "1"), 1);
  Cache cache;
  EXPECT_EQ(cache.Init(7), 1);
  EXPECT_EQ(cache.Check("report", 0), 0);
  EXPECT_EQ(cache.Check("report", 1), 0);
}

// The plug-in node's key is 12, the same as the first column of both rows. Neither 1200007 nor
// 1200000 equals 12, so membership in that node must not open the menus below it.
TEST_P(ChecksTest, PluginNodeMembershipGrantsNoMenuEntry) {
  AddRow("REPORT", "7", "1200007");
  AddRow("REPORT", "0", "1200000");
  ASSERT_TRUE(world().Grant(7, world().AddGroup("Report plug-in", "12", 3, root_)));
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "0"), 0);
  Cache cache;
  EXPECT_EQ(cache.Init(7), 1);
  EXPECT_EQ(cache.Check("report", 7), 0);
}

// The second Init has to replace the loaded groups, not add to them: if 1200007 stayed from user
// 7, menu 7 would still be allowed for user 8.
TEST_P(ChecksTest, SecondInitObjAnswersForTheNewUserOnly) {
  AddRow("REPORT", "7", "1200007");
  AddRow("REPORT", "8", "1200008");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  ASSERT_TRUE(world().Grant(8, AddMenuNode("1200008")));

  Cache cache;
  EXPECT_EQ(cache.Init(7), 1);
  EXPECT_EQ(cache.Check("report", 7), 1);
  EXPECT_EQ(cache.Init(8), 1);
  EXPECT_EQ(cache.Check("report", 7), 0);
  EXPECT_EQ(cache.Check("report", 8), 1);
  EXPECT_EQ(_AdoLiveAreaCount(), 1) << "the first binding's table handle was closed";
}

TEST_P(ChecksTest, MembershipChangesCountForTheCacheAfterTheNextInitObj) {
  AddRow("REPORT", "7", "1200007");
  std::string node = AddMenuNode("1200007");
  ASSERT_TRUE(world().Grant(7, node));
  Cache cache;
  cache.Init(7);
  ASSERT_TRUE(world().Revoke(7, node));
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0) << "read afresh";
  EXPECT_EQ(cache.Check("report", 7), 1) << "loaded at InitObj";
  EXPECT_EQ(cache.Init(7), 0);
  EXPECT_EQ(cache.Check("report", 7), 0);
}

// However often a user was checked before, a one-shot check sees each change of the directory
// made before it by another connection, as another process makes it (on PostgreSQL without the
// change signal, by the directory's stamp that comes with the check's first statement).
TEST_P(ChecksTest, TheOneShotCheckSeesEachChangeOfTheDirectoryMadeElsewhereBeforeIt) {
  AddRow("REPORT", "7", "1200007");
  const std::string node = AddMenuNode("1200007");
  ASSERT_TRUE(world().Grant(7, node));
  // This connection bypasses the platform's own write functions, so the process gets no hint of
  // the change from its own calls.
  auto raw = qirra::db::testing::RawDatabase::Open(world().store());
  const std::string group = "(SELECT id FROM wk_groups WHERE code = '" + node + "')";
  struct Change {
    const char* label;
    std::string sql;
    int expected;
  };
  // The order matters, since each step starts from the state the one before left: the membership
  // goes and comes back, then the key changes and is restored. The last step ends where the first
  // began, which lets the whole list run a second time.
  const Change changes[] = {
      {"granted", "", 1},
      {"membership ended", "DELETE FROM wk_memberships WHERE user_id = 7", 0},
      {"membership made",
       "INSERT INTO wk_memberships (user_id, group_id) VALUES (7, " + group + ")", 1},
      {"the node's key changed",
       "UPDATE wk_groups SET workflow_id = '1200008' WHERE code = '" + node + "'", 0},
      {"the node's key back",
       "UPDATE wk_groups SET workflow_id = '1200007' WHERE code = '" + node + "'", 1},
  };
  // Under the change signal a write elsewhere counts from when its notice reached the process.
  auto checkEachChange = [&](bool noticed) {
    for (const Change& change : changes) {
      SCOPED_TRACE(change.label);
      if (!change.sql.empty()) {
        ASSERT_EQ(raw->Exec(change.sql), qirra::db::testing::RawResult::kOk);
      }
      // Polls for at most five seconds, and only when changes arrive by notice. If the deadline
      // passes, the loop just ends and the expectations below report the wrong answer.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (noticed && _ZandrikFunIsExist(7, "report", "7") != change.expected &&
             std::chrono::steady_clock::now() < deadline) {
      }
      // Asked three times, so that an answer remembered from the first call cannot differ
      // unnoticed from a fresh one.
      for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), change.expected) << again;
      }
    }
  };
  checkEachChange(false);
  // The second pass, with the change signal on, applies to PostgreSQL alone.
  if (world().backend() != Backend::kPostgresql) return;
  SCOPED_TRACE("changes = notify");
  world().SignalChanges();
  checkEachChange(true);
}

// The cache must be made before the name changes, because it keeps the name read at creation even
// though Init comes later. The second cache is made afterwards and finds no group for user 7 in
// the other data source.
TEST_P(ChecksTest, SettingsChangeIsSeenByTheNextOneShotCheckButNotByAnExistingCache) {
  AddRow("REPORT", "7", "1200007");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  world().AddDataSource("other");

  Cache cache;
  world().NameDataSource("other");
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0) << "the other data source has no row";
  EXPECT_EQ(cache.Init(7), 1);
  EXPECT_EQ(cache.Check("report", 7), 1) << "the cache keeps the name it read when made";

  Cache later;
  EXPECT_EQ(later.Init(7), 0);
  EXPECT_EQ(later.Check("report", 7), 0);
}

TEST_P(ChecksTest, PluginNameWithAQuoteFindsItsRow) {
  AddRow("O'BRIEN", "7", "1200007");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  EXPECT_EQ(_ZandrikFunIsExist(7, "o'brien", "7"), 1);
  // Taken as one name, this text matches no row. If its quotes ended the filter's text early, the
  // added condition would be true and the row could be found.
  EXPECT_EQ(_ZandrikFunIsExist(7, "o'brien' or '1'='1", "7"), 0);
  Cache cache;
  cache.Init(7);
  EXPECT_EQ(cache.Check("O'Brien", 7), 1);
}

TEST_P(ChecksTest, PluginNameWithBackslashTrailByteFindsItsRow) {
  // 0x95 0x5C is one double-byte character whose trail byte is '\'; 0x81 0x61 one whose
  // trail byte is 'a', which upper-casing must leave alone.
  AddRow(
      "\x95\x5C"
      "ABC\x81\x61",
      "7", "1200007");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  // The literals are split because a hex escape takes in every hex digit after it: without the
  // break, the letters "abc" would become part of \x5C.
  EXPECT_EQ(_ZandrikFunIsExist(7,
                               "\x95\x5C"
                               "abc\x81\x61",
                               "7"),
            1);
  // Trail byte 0x41 makes another character than 0x61, so this is a different name. Upper-casing
  // byte by byte would confuse the two.
  EXPECT_EQ(_ZandrikFunIsExist(7,
                               "\x95\x5C"
                               "abc\x81\x41",
                               "7"),
            0);
  Cache cache;
  cache.Init(7);
  EXPECT_EQ(cache.Check("\x95\x5C"
                        "Abc\x81\x61",
                        7),
            1);
}

// No row or grant is added, so the answers come from the kind alone. The cache allows even before
// Init, and Init answers 0 although Check allows, so its 0 does not mean refusal here. A null
// object is still refused.
TEST_P(ChecksTest, KindThreeAllowsEverything) {
  world().SetKind(PermissionWorld::kDataSource, 3);
  EXPECT_EQ(_ZandrikFunIsExist(0, "", ""), 1);
  EXPECT_EQ(_ZandrikFunIsExist(7, "nothing", "1"), 1);
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
  Cache cache;
  EXPECT_EQ(cache.Check("nothing", 1), 1) << "before InitObj";
  EXPECT_EQ(cache.Init(7), 0);
  EXPECT_EQ(cache.Check("nothing", 1), 1);
  EXPECT_EQ(_FunPvIsFunExist(nullptr, "nothing", 1), 0);
}

// The row and the grant are in place first, so the refusals can come only from the removed
// settings.
TEST_P(ChecksTest, WithoutSettingsEverythingIsRefused) {
  AddRow("REPORT", "7", "1200007");
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  world().RemoveSettings();
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
  Cache cache;
  EXPECT_EQ(cache.Init(7), 0);
  EXPECT_EQ(cache.Check("report", 7), 0);
}

TEST_P(ChecksTest, UnknownDataSourceRefuses) {
  world().NameDataSource("nowhere");
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(ChecksTest);
// TEST_P bodies run only through an instantiation, so a new suite needs its own lines like these.
ZANDRIK_INSTANTIATE_THROUGH_POOLER(ChecksTest);

// Deriving takes over the fixture but not the ChecksTest cases; only tests that name this suite
// run without the table.
class MissingTableTest : public ChecksTest {
 protected:
  Schema schema() const override { return Schema::kDirectoryOnly; }
};

TEST_P(MissingTableTest, BothChecksRefuse) {
  // Calling AddRow here would fail, as there is no table to take the row.
  ASSERT_TRUE(world().Grant(7, AddMenuNode("1200007")));
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  Cache cache;
  EXPECT_EQ(cache.Init(7), 1) << "the groups load without the table";
  EXPECT_EQ(cache.Check("report", 7), 0);
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(MissingTableTest);

}  // namespace
}  // namespace zandrik::testing
