// Updates by code: the record's content replaces the stored group's; unchanged content is
// not written at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "wk_fixture.h"

namespace wk_test {
namespace {

// Each test starts with one stored group, code 3000001 and id 11, and with `looked_`, the record
// as a lookup returns it. Tests change copies of `looked_`, so it stays the reference for what was
// stored.
class UpdateTest : public WkTest {
 protected:
  void SetUp() override {
    WkTest::SetUp();
    // A skip in WkTest::SetUp returns from that function only; without this check the code below
    // would run with a null `handle_`.
    if (IsSkipped()) return;
    GroupInfo record = MakeGroup("Name", "3000001", "11");
    // Nonzero bytes, so that an update that dropped the reserved field would be noticed.
    const char tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(record.reservedTail, tail, sizeof(tail));
    Add(record);
    ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, "11", 0, &looked_), 0);
  }

  GroupInfo looked_;
};

TEST_P(UpdateTest, AnUnchangedRecordWritesNothing) {
  auto raw = Raw();
  std::string before = raw->WriteMarker("wk_groups");
  // Two failed readings would compare equal and let the test pass without observing anything.
  ASSERT_NE(before, "<error>");

  // An update that has nothing to write still answers 1, as a success.
  EXPECT_EQ(_wkUpdateGroupInfo(handle_, WK_BY_CODE, looked_.code, 0, &looked_), 1);
  EXPECT_EQ(raw->WriteMarker("wk_groups"), before);

  // The same observation does see a real change.
  GroupInfo renamed = looked_;
  std::memset(renamed.name, 0, sizeof(renamed.name));
  std::strcpy(renamed.name, "Other");
  EXPECT_EQ(_wkUpdateGroupInfo(handle_, WK_BY_CODE, renamed.code, 0, &renamed), 1);
  EXPECT_NE(raw->WriteMarker("wk_groups"), before);
}

TEST_P(UpdateTest, TheGroupTakesTheRecordsContentAndKeepsWhatTheLookupGave) {
  GroupInfo changed = looked_;
  // Clears the whole field so that no old byte remains after the new terminator; the memcmp below
  // covers those bytes too.
  std::memset(changed.name, 0, sizeof(changed.name));
  std::strcpy(changed.name, "New name");
  changed.level = 4;
  ASSERT_EQ(_wkUpdateGroupInfo(handle_, WK_BY_CODE, changed.code, 0, &changed), 1);

  GroupInfo found;
  // Looks the group up by its id, which the update left at 11.
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, "11", 0, &found), 0);
  EXPECT_EQ(std::memcmp(&found, &changed, sizeof(GroupInfo)), 0);
  EXPECT_EQ(found.reservedTail[7], 8);
}

TEST_P(UpdateTest, ANewCodeMovesTheGroupAndItsMembers) {
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000001"), 1);
  GroupInfo moved = looked_;
  std::strcpy(moved.code, "3000009");
  // The key names the group by its old code, while the record carries the new one.
  ASSERT_EQ(_wkUpdateGroupInfo(handle_, WK_BY_CODE, "3000001", 0, &moved), 1);

  GroupInfo found;
  EXPECT_EQ(_wkGetGroupInfo(handle_, WK_BY_CODE, "3000001", 0, &found), 0);
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_CODE, "3000009", 0, &found), 0);
  AFX_LONG* users = nullptr;
  // The membership was added under the old code, so finding user 5 here shows that it followed the
  // group.
  ASSERT_EQ(_wkGetGroupUsers(handle_, "3000009", &users), 1);
  EXPECT_EQ(users[0], 5);
}

TEST_P(UpdateTest, UpdatesThatCannotApplyFailAndChangeNothing) {
  Add(MakeGroup("Second", "3000002", "12"));
  // Differs from `looked_` only in its code, which the group "Second" already holds.
  GroupInfo clash = looked_;
  std::strcpy(clash.code, "3000002");
  GroupInfo renamed = looked_;
  std::strcpy(renamed.name, "Renamed");
  struct Case {
    int by;
    const char* key;
    const GroupInfo* record;
  } cases[] = {
      {WK_BY_CODE, "3000003", &renamed},   // no such code
      {WK_BY_WORKFLOWID, "11", &renamed},  // only codes select a group to update
      {WK_BY_CODE, "3000001", &clash},     // the new code belongs to another group
      {WK_BY_CODE, "3000001", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_wkUpdateGroupInfo(handle_, c.by, c.key, 0, c.record), 0) << c.key;
  }
  GroupInfo found;
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_CODE, "3000001", 0, &found), 0);
  // Comparing the whole record with `looked_` shows that none of the four refused updates left a
  // partial change.
  EXPECT_EQ(std::memcmp(&found, &looked_, sizeof(GroupInfo)), 0);
}

// The instantiation of WkTest does not extend to classes derived from it; without one of its own,
// this suite would run on no backend.
INSTANTIATE_TEST_SUITE_P(Backends, UpdateTest,
                         ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

}  // namespace
}  // namespace wk_test
