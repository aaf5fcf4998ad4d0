// _ZandrikInitGruObj: the calls it makes, in order, on each path.
#include <gtest/gtest.h>

#include "protocol_test.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace zandrik::fakes {
namespace {

using Calls = std::vector<Call>;

// Follows _ZandrikInitGruObj through its chain of calls: read the data source name, ask for its
// kind, create a directory handle, fetch the connection info and bind the handle with it. The
// tests stop the chain at successive steps and check that nothing later is called and that no
// handle is left behind. On success the handle belongs to the caller, so those tests delete it
// themselves.
class InitGruObjTest : public ProtocolTest {};

TEST_F(InitGruObjTest, EmptyNameCallsNeitherDataAccessNorDirectory) {
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
  EXPECT_EQ(calls(), (Calls{ReadNameCall()}));
}

// The kind is known before a handle is created, so there is nothing to delete on this path.
TEST_F(InitGruObjTest, KindThreeCreatesNoHandle) {
  script().SetDataSourceName("perm");
  script().kinds["perm"] = 3;
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(), {"_AdoGetDbType", {"perm"}}}));
}

// A null handle ends the chain: no connection info is fetched and no delete is made.
TEST_F(InitGruObjTest, NoHandleFromTheDirectoryGivesNull) {
  script().SetDataSourceName("perm");
  script().createReturnsNull = true;
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
  EXPECT_EQ(
      calls(),
      (Calls{ReadNameCall(), {"_AdoGetDbType", {"perm"}}, {"_wkCreateGroupUserObj", {}, "null"}}));
}

// The handle exists by the time the fetch fails, so it has to be deleted before null is returned.
TEST_F(InitGruObjTest, ConnectionInfoFailureReleasesTheHandle) {
  script().SetDataSourceName("perm");
  script().connectionInfoFails = true;
  EXPECT_EQ(_ZandrikInitGruObj(), nullptr);
  EXPECT_EQ(calls(), (Calls{ReadNameCall(),
                            {"_AdoGetDbType", {"perm"}},
                            {"_wkCreateGroupUserObj", {}, "dir1"},
                            {"_AdoGetConnectionInfo", {"perm", "connection", "1"}},
                            {"_wkDeleteGroupUserObj", {"dir1"}}}));
}

TEST_F(InitGruObjTest, BindsWithTheConnectionInfoTextsInOrder) {
  script().SetDataSourceName("perm");
  // Differs from the name in the settings, so the bind call shows that its first text comes from
  // the connection info.
  script().connectionDsn = "perm-as-registered";
  script().login = "alice";
  script().password = "s3cret";

  CGroupUserObj* handle = _ZandrikInitGruObj();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(
      calls(),
      (Calls{ReadNameCall(),
             {"_AdoGetDbType", {"perm"}},
             {"_wkCreateGroupUserObj", {}, "dir1"},
             {"_AdoGetConnectionInfo", {"perm", "connection", "1"}},
             {"_wkSetGroupUserDsnLogPsw", {"dir1", "perm-as-registered", "alice", "s3cret"}}}));
  _wkDeleteGroupUserObj(handle);  // the caller owns it
}

TEST_F(InitGruObjTest, TheBindingsAnswerIsNotLookedAt) {
  script().SetDataSourceName("perm");
  // Even with this answer the handle is returned and stays the caller's to delete.
  script().bindResult = 0;
  CGroupUserObj* handle = _ZandrikInitGruObj();
  EXPECT_NE(handle, nullptr);
  _wkDeleteGroupUserObj(handle);
}

// Blanks are not trimmed: both calls that take the name get the same text as the settings hold.
TEST_F(InitGruObjTest, BlankNameIsHandedOnUnchanged) {
  script().SetDataSourceName("  perm ");
  CGroupUserObj* handle = _ZandrikInitGruObj();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(callsOf("_AdoGetDbType"), (Calls{{"_AdoGetDbType", {"  perm "}}}));
  EXPECT_EQ(callsOf("_AdoGetConnectionInfo")[0].args[0], "  perm ");
  _wkDeleteGroupUserObj(handle);
}

// Nothing is kept between calls: the second call reads the changed name and returns a handle of
// its own, so both need deleting.
TEST_F(InitGruObjTest, EachCallReadsTheSettingsAndMakesItsOwnHandle) {
  script().SetDataSourceName("first");
  CGroupUserObj* a = _ZandrikInitGruObj();
  script().SetDataSourceName("second");
  CGroupUserObj* b = _ZandrikInitGruObj();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(callsOf("_AdoGetDbType"),
            (Calls{{"_AdoGetDbType", {"first"}}, {"_AdoGetDbType", {"second"}}}));
  EXPECT_EQ(callsOf("_Xelt_GetProfileString").size(), 2u);
  _wkDeleteGroupUserObj(a);
  _wkDeleteGroupUserObj(b);
}

}  // namespace
}  // namespace zandrik::fakes
