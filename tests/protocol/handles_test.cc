// The owners of table and directory handles and the typed calls on them.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "bindings/directory_calls.h"
#include "bindings/directory_handle.h"
#include "bindings/table_handle.h"
#include "protocol_test.h"

namespace zandrik::fakes {
namespace {

using Calls = std::vector<Call>;

// Runs the owners of table and directory handles against recording fakes and compares the log of
// calls with the exact list expected. A logged call holds the function name, its arguments as text
// and, where a handle is made, the text of that handle, such as area1 or dir1. Answers are set
// through script() before the calls that use them. Most tests put the owner in an inner scope, so
// that its destructor has run before the log is read.
const Call kOpen{"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area1"};
// The number in the handle text counts opens within a test: a second open gives area2, so the log
// shows which table a close was for.
const Call kClose{"_AdoCloseArea", {"area1"}};

class TableHandleTest : public ProtocolTest {};

TEST_F(TableHandleTest, ClosedOnceWhenLeavingScope) {
  { TableHandle table = TableHandle::Open("perm", "FUN_PERMISSIONS"); }
  // Without the inner braces the destructor would run after this comparison and the close would be
  // missing from the log.
  EXPECT_EQ(calls(), (Calls{kOpen, kClose}));
}

// After the first Close the owner has nothing left to close, so neither the second Close nor the
// destructor makes a call.
TEST_F(TableHandleTest, ExplicitCloseIsTheOnlyClose) {
  {
    TableHandle table = TableHandle::Open("perm", "FUN_PERMISSIONS");
    table.Close();
    table.Close();
  }
  EXPECT_EQ(calls(), (Calls{kOpen, kClose}));
}

TEST_F(TableHandleTest, MovedHandleIsClosedOnceByItsNewOwner) {
  {
    TableHandle outer;
    {
      TableHandle inner = TableHandle::Open("perm", "FUN_PERMISSIONS");
      // Two things happen here: `outer` closes what it held, and `inner` gives up area1, so the
      // end of the inner scope adds nothing to the log.
      outer = std::move(inner);
    }
    // `outer` held null from no Open: taking over closed that null first.
    EXPECT_EQ(calls(), (Calls{kOpen, {"_AdoCloseArea", {"null"}}}));
  }
  EXPECT_EQ(calls().back(), kClose);
  // The two closes are the null one from the assignment and area1 at the end of the outer scope.
  EXPECT_EQ(callsOf("_AdoCloseArea").size(), 2u);
}

TEST_F(TableHandleTest, ClosedWhenAnExceptionLeavesTheScope) {
  // The fake throws from the call that IsEof makes, while area1 is still open. Only stack
  // unwinding can close it then.
  script().throwIn = "_AdoRcdIsEof";
  try {
    TableHandle table = TableHandle::Open("perm", "FUN_PERMISSIONS");
    table.Select("");
    table.IsEof();
    FAIL() << "the fake should have thrown";
  } catch (const FakeFailure&) {
  }
  EXPECT_EQ(calls().back(), kClose);
}

// Holding null is not the same as having closed: the first Close still passes null on, and the
// destructor then stays silent.
TEST_F(TableHandleTest, DefaultHandleClosesNullOnce) {
  {
    TableHandle table;
    table.Close();
  }
  EXPECT_EQ(calls(), (Calls{{"_AdoCloseArea", {"null"}}}));
}

// The first Reopen starts from a default handle and logs no close of null, unlike taking over by
// move. The second closes area1 before area2 is opened.
TEST_F(TableHandleTest, ReopenClosesTheOpenedHandleBeforeOpeningAgain) {
  {
    TableHandle table;
    table.Reopen("perm", "FUN_PERMISSIONS");
    table.Reopen("perm", "FUN_PERMISSIONS");
  }
  EXPECT_EQ(calls(), (Calls{kOpen,
                            kClose,
                            {"_AdoOpenFileArea", {"perm", "FUN_PERMISSIONS"}, "area2"},
                            {"_AdoCloseArea", {"area2"}}}));
}

TEST_F(TableHandleTest, TypedCallsPassTheirConstantArguments) {
  // A row for filter "F" whose field reads "12"; the selection below has to use the same filter
  // text to reach it.
  script().rows["F"] = "12";
  {
    TableHandle table = TableHandle::Open("perm", "FUN_PERMISSIONS");
    EXPECT_TRUE(table.IsOpen());
    table.Select("F");
    EXPECT_FALSE(table.IsEof());
    CString value;
    table.ReadField("WORKFLOWID", value);
    EXPECT_EQ(value, "12");
    table.Edit();
    table.AddNew();
    table.SetField("MENUID", CString("7"));
    table.Write();
  }
  // The table's handle goes first in each call after the open. Callers pass only what varies; the
  // "1" of the selection and the last two arguments of the field read are added by TableHandle.
  EXPECT_EQ(calls(), (Calls{kOpen,
                            {"_AdoIsOpenArea", {"area1"}},
                            {"_AdoGetRecordset", {"area1", "F", "1"}},
                            {"_AdoRcdIsEof", {"area1"}},
                            {"_AdoGetField", {"area1", "WORKFLOWID", "", ""}},
                            {"_AdoEditRcd", {"area1"}},
                            {"_AdoAddNewRcd", {"area1"}},
                            {"_AdoSetField", {"area1", "MENUID", "7"}},
                            {"_AdoWriteRcd", {"area1"}},
                            kClose}));
}

TEST_F(TableHandleTest, UnopenedTableAnswersNo) {
  script().tableOpens = false;
  // The row matches the filter used below, so the end-of-rows answer comes from the table not
  // being open and not from a lack of rows.
  script().rows["F"] = "12";
  TableHandle table = TableHandle::Open("perm", "FUN_PERMISSIONS");
  EXPECT_FALSE(table.IsOpen());
  table.Select("F");
  EXPECT_TRUE(table.IsEof());
}

class DirectoryHandleTest : public ProtocolTest {};

TEST_F(DirectoryHandleTest, DeletedOnceWhenLeavingScope) {
  {
    DirectoryHandle handle = DirectoryHandle::Create();
    DirectoryHandle other = std::move(handle);
    EXPECT_FALSE(handle);
    EXPECT_TRUE(other);
  }
  EXPECT_EQ(calls(),
            (Calls{{"_wkCreateGroupUserObj", {}, "dir1"}, {"_wkDeleteGroupUserObj", {"dir1"}}}));
}

// Release ends the ownership, so the temporary's destructor deletes nothing and the raw pointer
// must be deleted by hand.
TEST_F(DirectoryHandleTest, ReleasedHandleIsTheCallersToDelete) {
  CGroupUserObj* raw = nullptr;
  { raw = DirectoryHandle::Create().Release(); }
  EXPECT_EQ(functions(), std::vector<std::string>{"_wkCreateGroupUserObj"});
  _wkDeleteGroupUserObj(raw);
}

// Unlike TableHandle, which passes a null on to the close call, DirectoryHandle makes no call for
// null.
TEST_F(DirectoryHandleTest, NullIsNeverDeleted) {
  script().createReturnsNull = true;
  { DirectoryHandle handle = DirectoryHandle::Create(); }
  EXPECT_EQ(functions(), std::vector<std::string>{"_wkCreateGroupUserObj"});
}

TEST_F(DirectoryHandleTest, DeletedWhenAnExceptionLeavesTheScope) {
  script().throwIn = "_wkGetOneUserGroups";
  EXPECT_THROW(
      {
        DirectoryHandle handle = DirectoryHandle::Create();
        ListUserGroups(handle.get(), 7);
      },
      FakeFailure);
  EXPECT_EQ(calls().back(), (Call{"_wkDeleteGroupUserObj", {"dir1"}}));
}

TEST_F(DirectoryHandleTest, UserGroupsAreTheDirectorysRecordsInOrder) {
  script().userGroups[7] = {MakeGroup("a", "1"), MakeGroup("b", "2"), MakeGroup("c", "3")};
  DirectoryHandle handle = DirectoryHandle::Create();
  GroupList groups = ListUserGroups(handle.get(), 7);
  ASSERT_EQ(groups.size(), 3u);
  // The records must lie 442 bytes apart, since the directory fills the list by that layout;
  // padding added to GroupInfo would break it.
  EXPECT_EQ(reinterpret_cast<const char*>(&groups[1]) - reinterpret_cast<const char*>(&groups[0]),
            442);
  EXPECT_STREQ(groups[2].name, "c");
  EXPECT_TRUE(ListUserGroups(handle.get(), 8).empty());
  EXPECT_TRUE(ListUserGroups(nullptr, 7).empty());
}

TEST_F(DirectoryHandleTest, TreeCallsPassTheirConstantArguments) {
  GroupInfo found = MakeGroup("Class", "key", "3000001");
  script().groupsByWorkflowId["key"] = found;
  script().generatedCodes = {"3000002"};
  DirectoryHandle handle = DirectoryHandle::Create();
  Recorder::Instance().ClearLog();

  ListTopLevelGroups(handle.get());
  char code[kGeneratedCodeSize];
  // The fill makes sure that the text and its terminator come from the call and not from a buffer
  // that happened to be zero.
  std::memset(code, 'x', sizeof code);
  GenerateChildCode(handle.get(), "3", code);
  EXPECT_STREQ(code, "3000002");
  // Only one code was scripted, so this generation fails. The log still says "zeroed" although the
  // buffer held 3000002, which shows that it is cleared before each call.
  GenerateChildCode(handle.get(), "3", code);
  EXPECT_STREQ(code, "") << "a failed generation leaves the buffer empty";
  GroupInfo record = MakeGroup("", "");
  EXPECT_TRUE(FindGroupByWorkflowId(handle.get(), "key", record));
  EXPECT_STREQ(record.code, "3000001");
  EXPECT_FALSE(FindGroupByWorkflowId(handle.get(), "other", record));
  AddGroup(handle.get(), found);
  UpdateGroupByCode(handle.get(), "3000001", found);

  EXPECT_EQ(
      calls(),
      (Calls{{"_wkGetOneGroupSubGroups", {"dir1", "0", "3", "list=null", "1"}},
             {"_wkGenerateMaxCode", {"dir1", "3", "zeroed", "80"}},
             {"_wkGenerateMaxCode", {"dir1", "3", "zeroed", "80"}},
             {"_wkGetGroupInfo", {"dir1", "2", "key", "0"}},
             {"_wkGetGroupInfo", {"dir1", "2", "other", "0"}},
             {"_wkAddGroupInfo", {"dir1", "Class|3000001|key||0|3"}},
             {"_wkUpdateGroupInfo", {"dir1", "0", "3000001", "0", "Class|3000001|key||0|3"}}}));
}

}  // namespace
}  // namespace zandrik::fakes
