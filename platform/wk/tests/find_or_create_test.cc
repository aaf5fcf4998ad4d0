// Find-or-create of a node across handles and processes: a code is drawn only while what the
// handle's last lookup missed is still missing, and it is drawn in the transaction that adds
// the node, so nothing is made twice and a writer that dies leaves no code used up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wk_fixture.h"

namespace wk_test {
namespace {

struct Drawn {
  int result;
  std::string code;
};

Drawn Draw(CGroupUserObj* handle, const char* parent) {
  char out[80] = {};
  int result = _wkGenerateMaxCode(handle, parent, out, sizeof out);
  return {result, out};
}

bool Lookup(CGroupUserObj* handle, const char* key, GroupInfo* found) {
  return _wkGetGroupInfo(handle, WK_BY_WORKFLOWID, key, 0, found) > 0;
}

int TopLevelCount(CGroupUserObj* handle) {
  GroupInfo* list = nullptr;
  return _wkGetOneGroupSubGroups(handle, 0, 3, &list, 1);
}

class FindOrCreateTest : public WkTest {
 protected:
  void SetUp() override {
    WkTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = _wkCreateGroupUserObj();
    ASSERT_EQ(Bind(other_, "wk"), 1);
  }
  void TearDown() override {
    _wkDeleteGroupUserObj(other_);
    WkTest::TearDown();
  }
  int GroupsWithKey(const char* key) {
    return std::stoi(Raw()->Text(
        std::string("SELECT count(*) FROM wk_groups WHERE workflow_id = '") + key + "'"));
  }

  CGroupUserObj* other_ = nullptr;
};

TEST_P(FindOrCreateTest, TheSecondOfTwoWritersThatMissedAKeyIsToldToLookAgain) {
  GroupInfo found;
  ASSERT_FALSE(Lookup(handle_, "K", &found));
  ASSERT_FALSE(Lookup(other_, "K", &found));

  Drawn first = Draw(handle_, "P");
  ASSERT_EQ(first.result, 1);
  GroupInfo node = MakeGroup("node", first.code, "K");
  ASSERT_EQ(_wkAddGroupInfo(handle_, &node), 1);

  Drawn second = Draw(other_, "P");
  EXPECT_EQ(second.result, WK_CODE_STALE);
  EXPECT_EQ(second.code, "");
  ASSERT_TRUE(Lookup(other_, "K", &found));
  EXPECT_EQ(std::string(found.code), first.code);
  EXPECT_EQ(GroupsWithKey("K"), 1);
  // The writer told to look again drew nothing.
  EXPECT_EQ(Draw(other_, "P").code, "P000002");
}

TEST_P(FindOrCreateTest, TheSecondOfTwoWritersThatListedNoRootIsToldToLookAgain) {
  ASSERT_EQ(TopLevelCount(handle_), 0);
  ASSERT_EQ(TopLevelCount(other_), 0);

  Drawn first = Draw(handle_, "3");
  ASSERT_EQ(first.result, 1);
  GroupInfo root = MakeGroup("root", first.code, "", 1);
  ASSERT_EQ(_wkAddGroupInfo(handle_, &root), 1);

  EXPECT_EQ(Draw(other_, "3").result, WK_CODE_STALE);
  EXPECT_EQ(TopLevelCount(other_), 1);
  // Listed afresh, the top level stands: a code below another parent was never in question.
  EXPECT_EQ(Draw(other_, "3").result, 1);
}

TEST_P(FindOrCreateTest, ACodeDrawnAfterAnotherCallIsDrawnAsBefore) {
  GroupInfo found;
  ASSERT_FALSE(Lookup(handle_, "K", &found));
  GroupInfo elsewhere = MakeGroup("node", "X000001", "K");
  ASSERT_EQ(_wkAddGroupInfo(other_, &elsewhere), 1);
  ASSERT_EQ(TopLevelCount(handle_), 0);  // the missed key is forgotten
  EXPECT_EQ(Draw(handle_, "P").code, "P000001");
  EXPECT_EQ(Draw(handle_, "P").code, "P000002");  // a code left unused counts as handed out
}

TEST_P(FindOrCreateTest, AWriterKilledBetweenDrawAndAddLeavesNoCodeUsedUp) {
  // 128 + SIGKILL, as the runner tells a killed program on POSIX and the writer exits on
  // Windows.
  ASSERT_EQ(RunSecondWriter({"draw-and-die"}).status, 128 + 9);

  GroupInfo found;
  ASSERT_FALSE(Lookup(handle_, "K", &found));
  EXPECT_EQ(Draw(handle_, "P").code, "P000001");
}

INSTANTIATE_TEST_SUITE_P(Backends, FindOrCreateTest,
                         ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

}  // namespace
}  // namespace wk_test
