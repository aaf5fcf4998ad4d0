// _ZandrikFunIsExist: the calls it makes, in order, on each path, and what it answers.
#include <gtest/gtest.h>

#include "protocol_test.h"
#include "zandrik.h"

namespace zandrik::fakes {
namespace {

using Calls = std::vector<Call>;

// The selection for plug-in "report" and menu "7", the arguments most tests here pass. It is also
// the key under which they script the row, so it must match the built text character for
// character.
constexpr char kFilter[] = "PLUGINNAME = 'REPORT' and MENUID = '7'";

class FunIsExistTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    script().SetDataSourceName("perm");
  }
};

// Kind 3 allows everything: user 0 with empty names would otherwise be refused. No table is
// opened.
TEST_F(FunIsExistTest, KindThreeAnswersBeforeAnyArgumentIsLookedAt) {
  script().kinds["perm"] = 3;
  EXPECT_EQ(_ZandrikFunIsExist(0, "", ""), 1);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(), {"_AdoGetDbType", {"perm"}}}));
}

// An empty data source name is no early way out. Its kind is asked like that of any other name,
// and kind 3 allows the check.
TEST_F(FunIsExistTest, KindOfAnEmptyNameIsAskedToo) {
  script().SetDataSourceName("");
  script().kinds[""] = 3;
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 1);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(), {"_AdoGetDbType", {""}}}));
}

struct RefusedArguments {
  const char* name;
  AFX_LONG userId;
  const char* plugin;
  const char* menu;
  const char* dsn;
  bool asksIsOpen;  // only when every argument test before it passed
};

class FunIsExistRefusedTest : public FunIsExistTest,
                              public ::testing::WithParamInterface<RefusedArguments> {};

TEST_P(FunIsExistRefusedTest, OpensAndClosesTheTableOnceAndAnswersZero) {
  const RefusedArguments& c = GetParam();
  script().SetDataSourceName(c.dsn);
  // The row exists, so a check that went on past the arguments would show a select in the log.
  script().rows[kFilter] = "1200007";
  EXPECT_EQ(_ZandrikFunIsExist(c.userId, c.plugin, c.menu), 0);

  // The table is opened before the arguments are tested, which is why even a refused call has to
  // close it.
  Calls expected{ReadNameCall(),
                 {"_AdoGetDbType", {c.dsn}},
                 {"_AdoOpenFileArea", {c.dsn, "FUN_PERMISSIONS"}, "area1"}};
  if (c.asksIsOpen) expected.push_back({"_AdoIsOpenArea", {"area1"}});
  expected.push_back({"_AdoCloseArea", {"area1"}});
  EXPECT_EQ(calls(), expected);
}

// Each case spoils one argument and leaves the others good. All five are refused ahead of the
// question whether the table is open.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FunIsExistRefusedTest,
    ::testing::Values(RefusedArguments{"UserZero", 0, "report", "7", "perm", false},
                      RefusedArguments{"UserNegative", -4, "report", "7", "perm", false},
                      RefusedArguments{"EmptyPlugin", 7, "", "7", "perm", false},
                      RefusedArguments{"EmptyMenu", 7, "report", "", "perm", false},
                      RefusedArguments{"EmptyDataSourceName", 7, "report", "7", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is selected from a table that did not open, but its handle still has to be closed.
TEST_F(FunIsExistTest, TableThatDoesNotOpenIsClosedAndRefuses) {
  script().tableOpens = false;
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(),
                            {"_AdoGetDbType", {"perm"}},
                            {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                            {"_AdoIsOpenArea", {"area1"}},
                            {"_AdoCloseArea", {"area1"}}}));
}

// A null handle takes the same path: it is asked whether it is open and is then closed, without a
// test for null in between.
TEST_F(FunIsExistTest, NullTableHandleIsClosedToo) {
  script().openReturnsNull = true;
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(),
                            {"_AdoGetDbType", {"perm"}},
                            {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "null"},
                            {"_AdoIsOpenArea", {"null"}},
                            {"_AdoCloseArea", {"null"}}}));
}

// Without a row there is no function number to compare, so the user's groups are not asked for and
// no directory object is created.
TEST_F(FunIsExistTest, FunctionWithoutRowRefusesWithoutReachingTheDirectory) {
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(),
                            {"_AdoGetDbType", {"perm"}},
                            {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                            {"_AdoIsOpenArea", {"area1"}},
                            {"_AdoGetRecordset", {"area1", kFilter, "1"}},
                            {"_AdoRcdIsEof", {"area1"}},
                            {"_AdoCloseArea", {"area1"}}}));
}

TEST_F(FunIsExistTest, AllowedCheckMakesTheWholeSequence) {
  script().rows[kFilter] = "1200007";
  // Differs from the name in the settings to show that the directory logs in with the name taken
  // from the connection information.
  script().connectionDsn = "perm-conn";
  script().userGroups[7] = {MakeGroup("Print", "1200007")};

  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 1);
  // The check has two halves. The first reads the function number and closes the table; the second
  // starts over with the settings and the kind, opens the directory and lists the user's groups.
  // The table is closed before the directory is created, so the two are never held together.
  EXPECT_EQ(calls(),
            (Calls{ReadNameCall(),
                   {"_AdoGetDbType", {"perm"}},
                   {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                   {"_AdoIsOpenArea", {"area1"}},
                   {"_AdoGetRecordset", {"area1", kFilter, "1"}},
                   {"_AdoRcdIsEof", {"area1"}},
                   {"_AdoGetField", {"area1", "WORKFLOWID", "", ""}},
                   {"_AdoCloseArea", {"area1"}},
                   ReadNameCall(),
                   {"_AdoGetDbType", {"perm"}},
                   {"_wkCreateGroupUserObj", {}, "dir1"},
                   {"_AdoGetConnectionInfo", {"perm", "connection", "1"}},
                   {"_wkSetGroupUserDsnLogPsw", {"dir1", "perm-conn", "the-login", "the-password"}},
                   {"_wkGetOneUserGroups", {"dir1", "7", "3", "list=null", "1"}},
                   {"_wkDeleteGroupUserObj", {"dir1"}}}));
}

TEST_F(FunIsExistTest, UserWithoutGroupsIsRefusedAndTheHandleDeleted) {
  script().rows[kFilter] = "1200007";
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(functions().back(), "_wkDeleteGroupUserObj");
}

TEST_F(FunIsExistTest, NoDirectoryHandleMeansNoGroups) {
  script().rows[kFilter] = "1200007";
  script().createReturnsNull = true;
  // The user does hold the matching group, so the refusal can only come from the null handle. The
  // listing is still attempted with it.
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  EXPECT_EQ(callsOf("_wkGetOneUserGroups"),
            (Calls{{"_wkGetOneUserGroups", {"null", "7", "3", "list=null", "1"}}}));
}

struct FilterCase {
  const char* name;
  const char* plugin;
  const char* menu;
  const char* filter;
};

class FunIsExistFilterTest : public FunIsExistTest,
                             public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FunIsExistFilterTest, SelectsWithTheTextForm) {
  const FilterCase& c = GetParam();
  // CString variables let the test see afterwards that upper-casing and quote doubling did not
  // write into the caller's text.
  CString plugin(c.plugin);
  CString menu(c.menu);
  // The answer does not matter here: no row is scripted, so the call ends after the select whose
  // text is tested.
  _ZandrikFunIsExist(7, plugin, menu);
  ASSERT_EQ(callsOf("_AdoGetRecordset").size(), 1u);
  EXPECT_EQ(callsOf("_AdoGetRecordset")[0].args[1], c.filter);
  EXPECT_EQ(plugin, c.plugin) << "the caller's text must not change";
  EXPECT_EQ(menu, c.menu);
}

// Upper-casing must respect double-byte characters. After the lead byte 0x81, the byte 0x61 is the
// second half of a character and stays, while the x behind it becomes X. It is written as an
// escape because a plain a would be read as one more hex digit of \x81. The menu ID keeps its
// blanks and case; only its quotes are doubled.
INSTANTIATE_TEST_SUITE_P(
    Texts, FunIsExistFilterTest,
    ::testing::Values(
        FilterCase{"UpperCased", "Report", "7", "PLUGINNAME = 'REPORT' and MENUID = '7'"},
        FilterCase{"QuoteDoubled", "o'brien", "7", "PLUGINNAME = 'O''BRIEN' and MENUID = '7'"},
        FilterCase{"MenuIdUnchanged", "r", " 07x", "PLUGINNAME = 'R' and MENUID = ' 07x'"},
        FilterCase{"QuoteInMenuId", "r", "7' or '1'='1",
                   "PLUGINNAME = 'R' and MENUID = '7'' or ''1''=''1'"},
        FilterCase{"TrailByteKept", "\x81\x61x", "7", "PLUGINNAME = '\x81\x61X' and MENUID = '7'"},
        FilterCase{"TrailBackslash", "a\x95\x5C", "7",
                   "PLUGINNAME = 'A\x95\x5C' and MENUID = '7'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The function number of the row, the keys of the user's groups, and the answer when they are
// compared.
struct MatchCase {
  const char* name;
  const char* workflowId;              // of the row
  std::vector<const char*> groupKeys;  // workflowId of each of the user's groups
  int answer;
};

class FunIsExistMatchTest : public FunIsExistTest,
                            public ::testing::WithParamInterface<MatchCase> {};

TEST_P(FunIsExistMatchTest, ComparesDecimalValues) {
  const MatchCase& c = GetParam();
  script().rows[kFilter] = c.workflowId;
  for (const char* key : c.groupKeys) script().userGroups[7].push_back(MakeGroup("g", key));
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), c.answer);
}

// Keys are compared as the numbers they begin with: "1200007abc" and " +1200007" both read as
// 1200007, while "", "abc" and "0" all read as 0 and so match each other. 4294967296 is 2 to the
// power 32 and would wrap to 0 in 32 bits; it must not match the empty key. Holding the plug-in's
// own node, 12, does not grant its entries.
INSTANTIATE_TEST_SUITE_P(
    Groups, FunIsExistMatchTest,
    ::testing::Values(MatchCase{"Same", "1200007", {"1200007"}, 1},
                      MatchCase{"SecondGroup", "1200007", {"5", "1200007"}, 1},
                      MatchCase{"TwoMatching", "1200007", {"1200007", "1200007"}, 1},
                      MatchCase{"TrailingLetters", "1200007", {"1200007abc"}, 1},
                      MatchCase{"LeadingBlankAndPlus", "1200007", {" +1200007"}, 1},
                      MatchCase{"PluginNodeOnly", "1200007", {"12"}, 0},
                      MatchCase{"EmptyRowMatchesRoot", "", {""}, 1},
                      MatchCase{"LettersRowMatchesZero", "abc", {"0"}, 1},
                      MatchCase{"NegativeNumbers", "-5", {"-5"}, 1},
                      MatchCase{"Different", "1200007", {"1200008"}, 0},
                      MatchCase{"OverlongIsNotZero", "4294967296", {""}, 0},
                      MatchCase{"NoGroups", "1200007", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FunIsExistTest, TableIsClosedWhenReadingTheRowThrows) {
  script().rows[kFilter] = "1200007";
  // The exception strikes while the table is open and before the normal close, so the one close in
  // the log is made while the exception passes through.
  script().throwIn = "_AdoGetField";
  EXPECT_THROW(_ZandrikFunIsExist(7, "report", "7"), FakeFailure);
  EXPECT_EQ(functions().back(), "_AdoCloseArea");
  EXPECT_EQ(callsOf("_AdoCloseArea").size(), 1u);
}

// The table was closed before the directory was opened, so the handle is all that is left to
// release when the listing throws.
TEST_F(FunIsExistTest, DirectoryHandleIsDeletedWhenListingThrows) {
  script().rows[kFilter] = "1200007";
  script().throwIn = "_wkGetOneUserGroups";
  EXPECT_THROW(_ZandrikFunIsExist(7, "report", "7"), FakeFailure);
  EXPECT_EQ(functions().back(), "_wkDeleteGroupUserObj");
}

// The second call differs only in the settings. It answers 1 because the new name has kind 3,
// which shows that neither name nor kind is kept from the first call.
TEST_F(FunIsExistTest, EveryCallReadsTheSettingsAfresh) {
  script().kinds["other"] = 3;
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 0);
  script().SetDataSourceName("other");
  EXPECT_EQ(_ZandrikFunIsExist(7, "report", "7"), 1);
}

}  // namespace
}  // namespace zandrik::fakes
