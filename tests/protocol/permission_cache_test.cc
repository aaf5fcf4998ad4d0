// The permission cache object through _FunPvCreate, _FunPvInitObj, _FunPvIsFunExist and
// _FunPvDelete: the calls each makes, in order, and what it answers.
#include <gtest/gtest.h>

#include "protocol_test.h"
#include "zandrik.h"

namespace zandrik::fakes {
namespace {

using Calls = std::vector<Call>;

// Takes a permission cache object through its life: create, bind to a user, check, delete.
// Creation reads the name and makes a directory handle, binding opens the permissions table and
// loads the user's groups, and a check selects one row by plugin name and menu id and looks for
// its WORKFLOWID among those groups. A check before binding is refused, except for kind three,
// where every check is allowed. The fixture owns the object, and its helpers clear the log so that
// a test sees only the calls it is about.
constexpr char kFilter[] = "PLUGINNAME = 'REPORT' and MENUID = '7'";

// The name is read twice. From the second read on, the calls are the ones _ZandrikInitGruObj makes
// on success. The login texts are the ones the script answers with when a test sets none.
Calls CreateCalls(const char* dsn) {
  return {ReadNameCall(),
          ReadNameCall(),
          {"_AdoGetDbType", {dsn}},
          {"_wkCreateGroupUserObj", {}, "dir1"},
          {"_AdoGetConnectionInfo", {dsn, "connection", "1"}},
          {"_wkSetGroupUserDsnLogPsw", {"dir1", dsn, "the-login", "the-password"}}};
}

// The full sequence of a check that finds its row. A table that is not open ends it after the
// second call.
Calls CheckCalls(const char* area, const char* filter) {
  return {{"_AdoGetDbType", {"perm"}},
          {"_AdoIsOpenArea", {area}},
          {"_AdoGetRecordset", {area, filter, "1"}},
          {"_AdoRcdIsEof", {area}},
          {"_AdoGetField", {area, "WORKFLOWID", "", ""}}};
}

class PermissionCacheTest : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    script().SetDataSourceName("perm");
  }
  // Deletes whatever the test left behind. A test that deletes the object itself must set obj_ to
  // null afterwards, or it would be deleted twice here; deleting null calls nothing.
  void TearDown() override {
    _FunPvDelete(obj_);
    ProtocolTest::TearDown();
  }

  // Creates the object and forgets the calls so far.
  CZandrikObj* Create() {
    obj_ = _FunPvCreate();
    Recorder::Instance().ClearLog();
    return obj_;
  }
  // Binds it and forgets the calls so far.
  int Bind(AFX_LONG userId) {
    int result = _FunPvInitObj(obj_, userId);
    Recorder::Instance().ClearLog();
    return result;
  }

  CZandrikObj* obj_ = nullptr;
};

TEST_F(PermissionCacheTest, CreateReadsTheNameAndOpensADirectoryHandle) {
  obj_ = _FunPvCreate();
  ASSERT_NE(obj_, nullptr);
  EXPECT_EQ(calls(), CreateCalls("perm"));
}

// An object that was never bound still closes its table handle once, with null, after the
// directory handle is deleted.
TEST_F(PermissionCacheTest, DeleteOfAnUnboundObjectDeletesTheHandleAndClosesNull) {
  Create();
  _FunPvDelete(obj_);
  obj_ = nullptr;
  EXPECT_EQ(calls(), (Calls{{"_wkDeleteGroupUserObj", {"dir1"}}, {"_AdoCloseArea", {"null"}}}));
}

TEST_F(PermissionCacheTest, NullObjectAnswersZeroAndCallsNothing) {
  // Kind three would allow any check, so the zeros below show that the null object is tested
  // first.
  script().kinds["perm"] = 3;
  EXPECT_EQ(_FunPvInitObj(nullptr, 7), 0);
  EXPECT_EQ(_FunPvIsFunExist(nullptr, "report", 7), 0);
  _FunPvDelete(nullptr);
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(PermissionCacheTest, InitObjOpensTheTableAsksTheKindAndLoadsTheGroups) {
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  Create();
  EXPECT_EQ(_FunPvInitObj(obj_, 7), 1);
  EXPECT_EQ(calls(), (Calls{{"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                            {"_AdoGetDbType", {"perm"}},
                            {"_wkGetOneUserGroups", {"dir1", "7", "3", "list=null", "1"}}}));
}

// The table opens and the listing runs as usual; zero here means that the user has no groups.
TEST_F(PermissionCacheTest, InitObjForAUserWithoutGroupsAnswersZero) {
  Create();
  EXPECT_EQ(_FunPvInitObj(obj_, 7), 0);
}

// User 0 is not looked up in the directory at all, so the list of groups stays empty and the check
// below is refused although its row exists.
TEST_F(PermissionCacheTest, InitObjForUserZeroListsNothing) {
  Create();
  EXPECT_EQ(_FunPvInitObj(obj_, 0), 0);
  EXPECT_EQ(calls(), (Calls{{"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                            {"_AdoGetDbType", {"perm"}}}));
  script().rows[kFilter] = "1200007";
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 0);
}

TEST_F(PermissionCacheTest, CheckMakesOneKindQueryOneSelectionAndNothingElse) {
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  script().rows[kFilter] = "1200007";
  // This row exists, but the user has no group 1200008. Menu 8 is therefore refused after the full
  // sequence, by comparison and not for want of a row.
  script().rows["PLUGINNAME = 'REPORT' and MENUID = '8'"] = "1200008";
  Create();
  Bind(7);
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 1);
  // No directory call appears here: the check works on the groups that _FunPvInitObj loaded.
  EXPECT_EQ(calls(), CheckCalls("area1", kFilter));
  Recorder::Instance().ClearLog();
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 8), 0);
  EXPECT_EQ(calls(), CheckCalls("area1", "PLUGINNAME = 'REPORT' and MENUID = '8'"));
}

// A failed open still gives area1, so the check has to ask whether the table is open; it stops
// there without a selection.
TEST_F(PermissionCacheTest, CheckOnATableThatDidNotOpenRefuses) {
  script().tableOpens = false;
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  Create();
  Bind(7);
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 0);
  EXPECT_EQ(calls(), (Calls{{"_AdoGetDbType", {"perm"}}, {"_AdoIsOpenArea", {"area1"}}}));
}

// Before binding the table handle is null, and the question whether it is open gets that null.
TEST_F(PermissionCacheTest, CheckBeforeInitObjRefuses) {
  script().rows[kFilter] = "1200007";
  Create();
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 0);
  EXPECT_EQ(calls(), (Calls{{"_AdoGetDbType", {"perm"}}, {"_AdoIsOpenArea", {"null"}}}));
}

// With kind three no directory handle is created and no groups are listed, so _FunPvInitObj
// answers 0 despite the scripted group. Each check stops after the kind query and answers 1,
// whatever plugin, menu id or binding it has.
TEST_F(PermissionCacheTest, KindThreeAllowsEveryCheckAndInitObjAnswersZero) {
  script().kinds["perm"] = 3;
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  obj_ = _FunPvCreate();
  EXPECT_EQ(calls(), (Calls{ReadNameCall(), ReadNameCall(), {"_AdoGetDbType", {"perm"}}}));
  Recorder::Instance().ClearLog();

  EXPECT_EQ(_FunPvIsFunExist(obj_, "", -1), 1);  // before InitObj too
  EXPECT_EQ(_FunPvInitObj(obj_, 7), 0);
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 1);
  EXPECT_EQ(calls(), (Calls{{"_AdoGetDbType", {"perm"}},
                            {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"},
                            {"_AdoGetDbType", {"perm"}},
                            {"_AdoGetDbType", {"perm"}}}));
  Recorder::Instance().ClearLog();
  _FunPvDelete(obj_);
  obj_ = nullptr;
  // Only the table is closed, because this object never had a directory handle.
  EXPECT_EQ(calls(), (Calls{{"_AdoCloseArea", {"area1"}}}));
}

TEST_F(PermissionCacheTest, EmptyNameMakesNoDirectoryHandle) {
  script().SetDataSourceName("");
  obj_ = _FunPvCreate();
  ASSERT_NE(obj_, nullptr);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(), ReadNameCall()}));
  Recorder::Instance().ClearLog();
  EXPECT_EQ(_FunPvInitObj(obj_, 7), 0);
  // Unlike kind three, this path still asks for the user's groups and passes the null directory
  // handle on.
  EXPECT_EQ(calls(), (Calls{{"_AdoOpenFileArea", {"", "FUN_PERMISSIONS"}, "area1"},
                            {"_AdoGetDbType", {""}},
                            {"_wkGetOneUserGroups", {"null", "7", "3", "list=null", "1"}}}));
}

TEST_F(PermissionCacheTest, TheNameReadAtCreationIsKept) {
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  script().rows[kFilter] = "1200007";
  Create();
  script().SetDataSourceName("other");
  // If the name were read again, this kind would allow everything and the kind query would name
  // "other".
  script().kinds["other"] = 3;
  Bind(7);
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 1);
  EXPECT_EQ(callsOf("_Xelt_GetProfileString"), Calls{});
  // One query only, from the check; the one made while binding was cleared by Bind.
  EXPECT_EQ(callsOf("_AdoGetDbType"), (Calls{{"_AdoGetDbType", {"perm"}}}));
}

// Binding again replaces both the table and the groups. Menu 7 is refused afterwards although its
// row exists, because user 7's groups are gone.
TEST_F(PermissionCacheTest, SecondInitObjClosesThePreviousTableBeforeOpeningTheNext) {
  script().userGroups[7] = {MakeGroup("Print", "1200007")};
  script().userGroups[8] = {MakeGroup("Export", "1200008")};
  script().rows[kFilter] = "1200007";
  script().rows["PLUGINNAME = 'REPORT' and MENUID = '8'"] = "1200008";
  Create();
  Bind(7);
  EXPECT_EQ(_FunPvInitObj(obj_, 8), 1);
  EXPECT_EQ(calls(), (Calls{{"_AdoCloseArea", {"area1"}},
                            {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area2"},
                            {"_AdoGetDbType", {"perm"}},
                            {"_wkGetOneUserGroups", {"dir1", "8", "3", "list=null", "1"}}}));
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), 0);
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 8), 1);
  EXPECT_EQ(callsOf("_AdoIsOpenArea").back().args[0], "area2");
}

// The order of release is fixed: directory handle first, table second.
TEST_F(PermissionCacheTest, DeleteDeletesTheDirectoryHandleThenClosesTheTable) {
  Create();
  Bind(7);
  _FunPvDelete(obj_);
  obj_ = nullptr;
  EXPECT_EQ(calls(), (Calls{{"_wkDeleteGroupUserObj", {"dir1"}}, {"_AdoCloseArea", {"area1"}}}));
}

TEST_F(PermissionCacheTest, ObjectWithoutDirectoryHandleDeletesNone) {
  script().createReturnsNull = true;
  Create();
  Bind(7);
  _FunPvDelete(obj_);
  obj_ = nullptr;
  EXPECT_EQ(calls(), (Calls{{"_AdoCloseArea", {"area1"}}}));
}

// The plugin name is put in upper case and a quote in it is doubled, so o'brien becomes 'O''BRIEN'
// and the quote cannot end the literal early. The menu id keeps its sign.
TEST_F(PermissionCacheTest, MenuIdEntersTheFilterAsDecimalText) {
  Create();
  Bind(7);
  _FunPvIsFunExist(obj_, "o'brien", -3);
  _FunPvIsFunExist(obj_, "", 0);
  _FunPvIsFunExist(obj_, "x", 2147483647);
  std::vector<std::string> filters;
  for (const Call& call : callsOf("_AdoGetRecordset")) filters.push_back(call.args[1]);
  EXPECT_EQ(filters, (std::vector<std::string>{"PLUGINNAME = 'O''BRIEN' and MENUID = '-3'",
                                               "PLUGINNAME = '' and MENUID = '0'",
                                               "PLUGINNAME = 'X' and MENUID = '2147483647'"}));
}

// The filter needs the name in upper case, but the change must not reach the string the caller
// passed.
TEST_F(PermissionCacheTest, CallersPluginNameIsUnchanged) {
  Create();
  Bind(7);
  CString plugin("Report");
  _FunPvIsFunExist(obj_, plugin, 7);
  EXPECT_EQ(plugin, "Report");
}

struct CacheMatchCase {
  const char* name;
  const char* workflowId;              // of the row
  std::vector<const char*> groupKeys;  // workflowId of each of the user's groups
  // 1 as soon as the user has a group record, whatever its key: the single key "0" gives 1 here
  // and 0 for the check.
  int initAnswer;
  int checkAnswer;
};

class PermissionCacheMatchTest : public PermissionCacheTest,
                                 public ::testing::WithParamInterface<CacheMatchCase> {};

// Row and group keys are compared as numbers, and a match counts only when the number is above
// zero.
TEST_P(PermissionCacheMatchTest, OnlyNumbersAboveZeroCount) {
  const CacheMatchCase& c = GetParam();
  script().rows[kFilter] = c.workflowId;
  // With no keys the loop never touches userGroups, so user 7 has no entry at all.
  for (const char* key : c.groupKeys) script().userGroups[7].push_back(MakeGroup("g", key));
  Create();
  EXPECT_EQ(_FunPvInitObj(obj_, 7), c.initAnswer);
  EXPECT_EQ(_FunPvIsFunExist(obj_, "report", 7), c.checkAnswer);
}

// Digits are read up to the first other character, so "1200007abc" equals 1200007 on either side.
// "0" with "0" and "-5" with "-5" are equal but not above zero, so they are refused. "12" is
// compared as the number 12 and does not match 1200007 by being its beginning.
INSTANTIATE_TEST_SUITE_P(
    Groups, PermissionCacheMatchTest,
    ::testing::Values(CacheMatchCase{"Same", "1200007", {"1200007"}, 1, 1},
                      CacheMatchCase{"AmongOthers", "1200007", {"", "12", "1200007"}, 1, 1},
                      CacheMatchCase{"TrailingLetters", "1200007", {"1200007abc"}, 1, 1},
                      CacheMatchCase{"RowTrailingLetters", "1200007x", {"1200007"}, 1, 1},
                      CacheMatchCase{"RootOnly", "", {""}, 1, 0},
                      CacheMatchCase{"ZeroRowZeroGroup", "0", {"0"}, 1, 0},
                      CacheMatchCase{"NegativeNumbers", "-5", {"-5"}, 1, 0},
                      CacheMatchCase{"PluginNodeOnly", "1200007", {"12"}, 1, 0},
                      CacheMatchCase{"NoGroups", "1200007", {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandrik::fakes
