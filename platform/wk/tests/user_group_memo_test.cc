// The memo of user-group lists: bounded by its budget, each list its key's with what it was
// read under. (Which list is still fresh is judged by the directory: that every change shows
// at the next call is in lists_test.cc.)
#include "user_group_memo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "qirra/db.h"
#include "temp_dir.h"
#include "test_backend.h"

namespace qirra::wk {
namespace {

// `count` records, told apart by their level; lists of one tag hold the same records.
std::vector<GroupInfo> Records(std::size_t count, char tag) {
  std::vector<GroupInfo> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::memset(&records[i], 0, sizeof records[i]);
    records[i].name[0] = tag;
    records[i].level = static_cast<std::int16_t>(i);
  }
  return records;
}

const db::CommitMark kMark;  // any mark: the memo only holds them

// The list kept for the key, counted as used now.
UserGroupMemo::Kept Use(UserGroupMemo& memo, std::uint64_t serial, std::int64_t user, int type) {
  UserGroupMemo::Entry* entry = memo.Find(serial, user, type);
  if (entry == nullptr) return nullptr;
  memo.Vouch(entry, entry->mark);
  return entry->list;
}

// A mark other than kMark: that of a new SQLite database in WAL mode.
db::CommitMark OtherMark() {
  zandrik::testing::TempDir dir;
  db::DataSource source;
  source.path = dir.path() + "/marks.db";
  db::CommitMark other;
  {
    db::Lease lease = db::Acquire(source, db::Credentials(), db::OpenMode::kCreate);
    EXPECT_TRUE(lease);
    if (lease && lease->Exec("CREATE TABLE t (x TEXT)") == db::Status::kOk) {
      EXPECT_TRUE(lease->ReadCommitMark(&other));
    }
  }
  db::DropIdleConnections();
  EXPECT_NE(other, kMark);
  return other;
}

TEST(UserGroupMemoTest, WhatIsKeptStaysWithinTheBudgetAndTheListsUsedLastStay) {
  UserGroupMemo probe(UserGroupMemo::kThreadBudgetBytes);
  probe.Keep(1, kMark, std::nullopt, 1, 3, Records(1, 'a'));
  const std::size_t one = probe.bytes();
  ASSERT_GT(one, sizeof(UserGroupList));

  UserGroupMemo memo(10 * one);
  for (int user = 0; user < 10; ++user)
    memo.Keep(1, kMark, std::nullopt, user, 3, Records(1, static_cast<char>('A' + user)));
  EXPECT_EQ(memo.bytes(), 10 * one);
  ASSERT_NE(Use(memo, 1, 0, 3), nullptr);  // the oldest, used now
  memo.Keep(1, kMark, std::nullopt, 10, 3, Records(1, 'b'));
  EXPECT_LE(memo.bytes(), 10 * one);
  UserGroupMemo::Kept kept = Use(memo, 1, 10, 3);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ((*kept)[0].name[0], 'b');
  EXPECT_NE(memo.Find(1, 0, 3), nullptr);
  EXPECT_NE(memo.Find(1, 9, 3), nullptr);
  EXPECT_EQ(memo.Find(1, 1, 3), nullptr);  // used longest ago

  // A list larger than the whole budget is not kept, and pushes nothing out.
  const std::size_t before = memo.bytes();
  memo.Keep(1, kMark, std::nullopt, 11, 3, Records(400, 'c'));
  EXPECT_EQ(memo.Find(1, 11, 3), nullptr);
  EXPECT_EQ(memo.bytes(), before);

  // Lists that hold the same records hold them once: a second user's list of the same groups
  // costs its own part only, and the records (and the block they were made in) stay while one
  // list holds them.
  UserGroupMemo shared(UserGroupMemo::kThreadBudgetBytes);
  shared.Keep(1, kMark, std::nullopt, 1, 3, Records(50, 'p'));
  const std::size_t first = shared.bytes();
  shared.Keep(1, kMark, std::nullopt, 2, 3, Records(50, 'p'));
  EXPECT_LT(shared.bytes() - first, first / 4);
  shared.Keep(1, kMark, std::nullopt, 1, 3, Records(1, 'q'));
  ASSERT_NE(shared.Find(1, 2, 3), nullptr);
  EXPECT_EQ((*shared.Find(1, 2, 3)->list)[49].level, 49);
  shared.Keep(1, kMark, std::nullopt, 2, 3, Records(1, 'r'));
  EXPECT_EQ(shared.bytes(), 2 * one);
}

TEST(UserGroupMemoTest, AListIsItsKeysWithWhatItWasReadUnder) {
  const db::CommitMark other = OtherMark();
  const ChangeStamp stamp{42, 43, 7, 10};

  UserGroupMemo memo(UserGroupMemo::kThreadBudgetBytes);
  memo.Keep(1, kMark, stamp, 5, 3, Records(2, 'a'), {11, 12});
  memo.Keep(1, other, std::nullopt, 6, 3, Records(1, 'b'));
  memo.Keep(2, kMark, std::nullopt, 5, 3, Records(3, 'c'));  // another connection's
  memo.Keep(1, kMark, std::nullopt, 5, 4, Records(4, 'd'));  // another group type
  struct Case {
    std::uint64_t serial;
    std::int64_t user;
    int type;
    std::size_t size;
    char tag;
    db::CommitMark mark;
    std::optional<ChangeStamp> stamp;
    std::vector<std::int64_t> ids;
  };
  for (const Case& c : {Case{1, 5, 3, 2, 'a', kMark, stamp, {11, 12}},
                        Case{1, 6, 3, 1, 'b', other, std::nullopt, {}},
                        Case{2, 5, 3, 3, 'c', kMark, std::nullopt, {}},
                        Case{1, 5, 4, 4, 'd', kMark, std::nullopt, {}}}) {
    UserGroupMemo::Entry* entry = memo.Find(c.serial, c.user, c.type);
    ASSERT_NE(entry, nullptr) << c.tag;
    EXPECT_EQ(entry->list->size(), c.size) << c.tag;
    EXPECT_EQ((*entry->list)[0].name[0], c.tag);
    EXPECT_EQ(entry->mark, c.mark) << c.tag;
    EXPECT_EQ(entry->stamp, c.stamp) << c.tag;
    EXPECT_EQ(entry->list->ids(), c.ids) << c.tag;
  }
  EXPECT_EQ(memo.Find(1, 7, 3), nullptr);
  // Vouched for under a new mark, a list is kept under it; kept again, a list replaces the one
  // before.
  memo.Vouch(memo.Find(1, 5, 3), other);
  EXPECT_EQ(memo.Find(1, 5, 3)->mark, other);
  EXPECT_EQ(memo.Find(1, 5, 3)->stamp, stamp);
  const std::size_t before = memo.bytes();
  memo.Keep(1, other, std::nullopt, 5, 3, Records(1, 'e'));
  EXPECT_LT(memo.bytes(), before);
  UserGroupMemo::Entry* entry = memo.Find(1, 5, 3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ((*entry->list)[0].name[0], 'e');
  EXPECT_EQ(entry->stamp, std::nullopt);
  EXPECT_NE(memo.Find(2, 5, 3), nullptr);
}

// What the memo gives is shared and never changes: a list kept anew for its key is another
// one, and the one given before still holds what it held. A large list is held as lent pages
// where the system has them, and answers which numbers its groups grant either way.
TEST(UserGroupMemoTest, AListGivenStaysAsItWasAndTellsTheNumbersItsGroupsGrant) {
  for (std::size_t count :
       {std::size_t{3}, UserGroupList::kLentFromBytes / sizeof(GroupInfo) + 1}) {
    UserGroupMemo memo(UserGroupMemo::kThreadBudgetBytes);
    std::vector<GroupInfo> records = Records(count, 'a');
    for (std::size_t i = 0; i < count; ++i) {
      records[i].level = static_cast<std::int16_t>(i % 500);
      // Bytes anywhere, zeros between them: each record is given back byte for byte.
      auto* bytes = reinterpret_cast<unsigned char*>(&records[i]);
      bytes[(i * 37) % sizeof(GroupInfo)] = static_cast<unsigned char>(i | 1);
      bytes[offsetof(GroupInfo, level) - 1 - i % 3] = static_cast<unsigned char>(i % 2);
    }
    UserGroupMemo::Kept first = memo.Keep(1, kMark, std::nullopt, 5, 3, records);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->size(), count);
    std::vector<GroupInfo> copied;
    first->CopyTo(&copied);
    for (std::size_t i = 0; i < count; ++i) {
      const GroupInfo one = (*first)[i];
      ASSERT_EQ(std::memcmp(&one, &records[i], sizeof one), 0) << count << " " << i;
      ASSERT_EQ(std::memcmp(&copied[i], &records[i], sizeof one), 0) << count << " " << i;
    }
    EXPECT_EQ(memo.Find(1, 5, 3)->list, first);
    memo.Keep(1, kMark, std::nullopt, 5, 3, Records(count, 'b'));
    EXPECT_EQ((*first)[count - 1].name[0], 'a') << count;
    EXPECT_EQ((*memo.Find(1, 5, 3)->list)[count - 1].name[0], 'b') << count;
    const NumberRule level = [](const GroupInfo& group) noexcept -> std::int32_t {
      return group.level;
    };
    for (std::int32_t number : {0, 2, 499, 500, -1})
      EXPECT_EQ(first->Grants(level, number),
                number >= 0 && number < 500 && static_cast<std::size_t>(number) < count)
          << count << " " << number;
  }
}

// A large list's pages are made at its first loan, while a handle on another thread may be
// asking the numbers its groups grant: both see the same records, and each loan is private.
TEST(UserGroupMemoTest, ALargeListLentWhileAnotherThreadAsksItsNumbersAnswersBoth) {
  const std::size_t count = UserGroupList::kLentFromBytes / sizeof(GroupInfo) + 1;
  UserGroupMemo memo(UserGroupMemo::kThreadBudgetBytes);
  UserGroupMemo::Kept list = memo.Keep(1, kMark, std::nullopt, 5, 3, Records(count, 'a'));
  ASSERT_NE(list, nullptr);
  const NumberRule level = [](const GroupInfo& group) noexcept -> std::int32_t {
    return group.level;
  };
  std::thread asker([&] {
    for (int round = 0; round < 200; ++round) EXPECT_TRUE(list->Grants(level, round % 100));
  });
  LentPages::Loan first = list->Lend();
  LentPages::Loan second = list->Lend();
  asker.join();
  if (first.data() == nullptr) GTEST_SKIP() << "the system lends no pages";
  ASSERT_NE(second.data(), nullptr);
  static_cast<GroupInfo*>(first.data())[0].name[0] = 'z';
  EXPECT_EQ(static_cast<GroupInfo*>(second.data())[0].name[0], 'a');
  EXPECT_EQ((*list)[0].name[0], 'a');
  EXPECT_EQ((*list)[count - 1].level, static_cast<std::int16_t>(count - 1));
}

}  // namespace
}  // namespace qirra::wk
