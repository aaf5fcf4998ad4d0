// Memberships changed in batches: one transaction, every change's outcome, all or nothing; and
// the count of groups of each member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wk_fixture.h"

namespace wk_test {
namespace {

// Sends batches of membership changes through the exported call on each backend, and checks the
// reported outcomes against the memberships read back. SetUp gives each test two groups of type 3
// and one of another type. Apply turns a failed call into {-1}, which no successful batch of these
// tests yields.
class BatchTest : public WkTest {
 protected:
  void SetUp() override {
    WkTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so this one has
    // to stop by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    Add(MakeGroup("a", "3000001", "11"));
    Add(MakeGroup("b", "3000002", "12"));
    Add(MakeGroup("other type", "1000001", "13", 2, 1));
  }

  std::vector<AFX_LONG> Members(const char* code) {
    AFX_LONG* users = nullptr;
    int count = _wkGetGroupUsers(handle_, code, &users);
    return count > 0 ? std::vector<AFX_LONG>(users, users + count) : std::vector<AFX_LONG>();
  }

  // Applies `changes`; the outcomes, or {-1} when the call failed.
  std::vector<int> Apply(const std::vector<WkMembershipChange>& changes, int mode = WK_APPLY) {
    // Filled with 7, which is neither outcome, so that an element the call left unwritten fails
    // the comparison.
    std::vector<int> changed(changes.size(), 7);
    if (_wkApplyMembershipChanges(handle_, changes.data(), static_cast<int>(changes.size()), mode,
                                  changed.data()) != 1)
      return {-1};
    return changed;
  }
};

TEST_P(BatchTest, EachChangeSaysWhetherItChangedAMembership) {
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000002"), 1);
  // Each change is judged against what the ones before it left: user 6 is added and then removed,
  // so both count as changes, while the second adding of user 5 does not.
  EXPECT_EQ(Apply({{5, "3000001", 1},
                   {5, "3000002", 1},  // held
                   {6, "3000001", 1},
                   {5, "3000001", 1},  // repeated
                   {6, "3000001", 0},
                   {7, "3000001", 0}}),  // not held
            (std::vector<int>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(Members("3000001"), (std::vector<AFX_LONG>{5}));
  EXPECT_EQ(Members("3000002"), (std::vector<AFX_LONG>{5}));
}

TEST_P(BatchTest, ABadChangeWritesNothing) {
  // An unknown code, a user id of 0 and a null code. The bad change comes last, so the empty
  // groups below show that the two good ones before it were not kept either.
  for (WkMembershipChange bad : {WkMembershipChange{5, "3999999", 1},
                                 {0, "3000001", 1},
                                 WkMembershipChange{5, nullptr, 0}}) {
    EXPECT_EQ(Apply({{5, "3000001", 1}, {6, "3000002", 1}, bad}), (std::vector<int>{-1}));
  }
  EXPECT_TRUE(Members("3000001").empty());
  EXPECT_TRUE(Members("3000002").empty());
}

TEST_P(BatchTest, ADryRunGivesTheOutcomesAndWritesNothing) {
  ASSERT_EQ(_wkAddUserToGroup(handle_, 5, "3000002"), 1);
  // The outcomes are those of a real run: user 5 already holds 3000002, so adding it gives 0 and
  // removing it gives 1, yet the membership is still there afterwards.
  EXPECT_EQ(Apply({{5, "3000001", 1}, {5, "3000002", 1}, {5, "3000002", 0}}, WK_DRY_RUN),
            (std::vector<int>{1, 0, 1}));
  EXPECT_TRUE(Members("3000001").empty());
  EXPECT_EQ(Members("3000002"), (std::vector<AFX_LONG>{5}));
}

// More pairs than one statement takes on PostgreSQL: repeats across the statements' bounds.
TEST_P(BatchTest, ALongBatchIsAppliedWhole) {
  std::vector<WkMembershipChange> changes;
  for (AFX_LONG user = 1; user <= 25000; ++user) changes.push_back({user, "3000001", 1});
  changes.push_back({1, "3000001", 1});
  changes.push_back({24999, "3000001", 0});
  // User n's adding is at index n - 1, so the 25,000 addings end at 24999; the repeat is at 25000
  // and the removal at 25001. One removal leaves 24,999 members.
  std::vector<int> changed = Apply(changes);
  ASSERT_EQ(changed.size(), changes.size());
  EXPECT_EQ(changed[0], 1);
  EXPECT_EQ(changed[24999], 1);
  EXPECT_EQ(changed[25000], 0);
  EXPECT_EQ(changed[25001], 1);
  EXPECT_EQ(Members("3000001").size(), 24999u);
}

TEST_P(BatchTest, MemberCountsCountTheGroupsOfOneType) {
  // User 4 has one group of type 3 besides one of the other type, and user 8 has only the other
  // type, so 8 must be absent below and 4 must count 1.
  for (auto [user, code] :
       {std::pair{9, "3000001"}, {9, "3000002"}, {4, "3000002"}, {4, "1000001"}, {8, "1000001"}}) {
    ASSERT_EQ(_wkAddUserToGroup(handle_, user, code), 1);
  }
  AFX_LONG* users = nullptr;
  int* counts = nullptr;
  ASSERT_EQ(_wkGetMemberCounts(handle_, 3, &users, &counts), 2);
  EXPECT_EQ(std::vector<AFX_LONG>(users, users + 2), (std::vector<AFX_LONG>{4, 9}));
  EXPECT_EQ(std::vector<int>(counts, counts + 2), (std::vector<int>{1, 2}));
  // Both pointers still hold the last answer here, so the checks show that an empty result resets
  // them to null.
  EXPECT_EQ(_wkGetMemberCounts(handle_, 7, &users, &counts), 0);
  EXPECT_EQ(users, nullptr);
  EXPECT_EQ(counts, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchTest, ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);

}  // namespace
}  // namespace wk_test
