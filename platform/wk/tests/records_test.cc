// Group records through the directory: every field kept, texts read bounded, lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "wk_fixture.h"

namespace wk_test {
namespace {

// 系统功能 and A市B区 in code page 936.
constexpr char kRootName[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";
// The literal is split because a hex escape takes every hex digit that follows: unsplit, `\xD0B`
// would be read as one escape and swallow the letter B.
constexpr char kAddress[] =
    "A\xCA\xD0"
    "B\xC7\xF8";

// Starts from MakeGroup's zeroed record, so the bytes after each copied text stay zero and a
// caller can compare the whole struct with memcmp.
GroupInfo FullRecord() {
  GroupInfo record = MakeGroup(kRootName, "3000001", "1200003", 4, 3);
  std::strcpy(record.address, kAddress);
  std::strcpy(record.extraText1, "\xD2\xBB extra");
  std::strcpy(record.extraText2, "second \xB6\xFE");
  // The zero first byte and the zeros inside the tail would cut these fields short if they were
  // handled as C strings; the bytes from 0x80 up would show a character conversion.
  const char head[4] = {'\x00', '\xFF', '\x7F', '\x01'};
  const char tail[8] = {'\x80', '\x00', '\x00', '\xAB', '\xCD', '\x00', '\xEF', '\x10'};
  std::memcpy(record.reservedHead, head, sizeof(head));
  std::memcpy(record.reservedTail, tail, sizeof(tail));
  return record;
}

TEST_P(WkTest, EveryFieldComesBackByEachKey) {
  const GroupInfo stored = FullRecord();
  Add(stored);
  struct Case {
    int by;
    const char* key;
  } cases[] = {{WK_BY_WORKFLOWID, "1200003"}, {WK_BY_CODE, "3000001"}, {WK_BY_NAME, kRootName}};
  for (const Case& c : cases) {
    GroupInfo found;
    // The 0x5A fill makes any byte that the lookup leaves unwritten differ from the stored record,
    // which memcmp then reports.
    std::memset(&found, 0x5A, sizeof(found));
    ASSERT_GT(_wkGetGroupInfo(handle_, c.by, c.key, 0, &found), 0) << c.by;
    EXPECT_EQ(std::memcmp(&found, &stored, sizeof(GroupInfo)), 0) << c.by;
  }
}

// A user's list is read straight into records: each must be byte for byte the record that a
// lookup gives, texts filled to the brim and reserved bytes included.
TEST_P(WkTest, AUsersListHoldsTheRecordsThatLookupsGive) {
  GroupInfo full = FullRecord();
  Add(full);
  GroupInfo brim;
  std::memset(&brim, 'x', sizeof(brim));
  // The 'x' fill has also overwritten the two numbers, so they are set again; groupType must be 3
  // for the list call below, which asks for type 3, to include this group.
  brim.level = 2;
  brim.groupType = 3;
  Add(brim);
  ASSERT_EQ(_wkAddUserToGroup(handle_, 9, "3000001"), 1);
  ASSERT_EQ(_wkAddUserToGroup(handle_, 9, std::string(40, 'x').c_str()), 1);

  GroupInfo* list = nullptr;
  ASSERT_EQ(_wkGetOneUserGroups(handle_, 9, 3, &list, 1), 2);
  // The records are copied out before the lookups that follow, so the comparison does not depend
  // on how long the handle keeps `list` intact.
  std::vector<GroupInfo> listed(list, list + 2);
  for (const GroupInfo& record : listed) {
    GroupInfo found;
    std::memset(&found, 0x5A, sizeof(found));
    // `record.code` can serve as a key because the listed record is terminated, unlike
    // `brim.code`, which is filled to its last byte.
    ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_CODE, record.code, 0, &found), 0);
    EXPECT_EQ(std::memcmp(&found, &record, sizeof(GroupInfo)), 0) << record.code;
  }
  // Only `full` can be compared with what was added: `brim` comes back with the last byte of each
  // text turned into a terminator, so it no longer equals its source.
  EXPECT_EQ(std::memcmp(&listed[0], &full, sizeof(GroupInfo)), 0);
}

TEST_P(WkTest, TextsFilledToTheBrimAreReadWithinTheirFields) {
  GroupInfo record;
  // No text field has a terminator, so a read that looked for one would run on into the next
  // field, which holds the same 'x'.
  std::memset(&record, 'x', sizeof(record));
  record.level = 2;
  record.groupType = 3;
  ASSERT_EQ(_wkAddGroupInfo(handle_, &record), 1);

  const std::string code(40, 'x');
  GroupInfo found;
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_CODE, code.c_str(), 0, &found), 0);
  // Expects a field of n bytes to give n - 1 times 'x' and a terminator: a field of 41 bytes gives
  // 40 characters and '\0' at index 40.
  auto expectText = [](const char* field, std::size_t size, const char* what) {
    EXPECT_EQ(std::string(field, size - 1), std::string(size - 1, 'x')) << what;
    EXPECT_EQ(field[size - 1], '\0') << what;
  };
  expectText(found.name, sizeof(found.name), "name");
  expectText(found.code, sizeof(found.code), "code");
  expectText(found.workflowId, sizeof(found.workflowId), "workflowId");
  expectText(found.address, sizeof(found.address), "address");
  expectText(found.extraText1, sizeof(found.extraText1), "extraText1");
  expectText(found.extraText2, sizeof(found.extraText2), "extraText2");
  // The reserved fields are raw bytes, so all of them come back, with no place given up to a
  // terminator; the explicit lengths keep the string constructor from searching for one.
  EXPECT_EQ(std::string(found.reservedHead, 4), std::string(4, 'x'));
  EXPECT_EQ(std::string(found.reservedTail, 8), std::string(8, 'x'));
}

TEST_P(WkTest, BytesAfterATerminatorAreNotStoredAndComeBackZero) {
  GroupInfo record = MakeGroup("abc", "3000001", "7");
  // Index 3 keeps the terminator of "abc"; the junk starts at index 4.
  std::memset(record.name + 4, 'z', sizeof(record.name) - 4);
  Add(record);
  GroupInfo found;
  std::memset(&found, 0x5A, sizeof(found));
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_CODE, "3000001", 0, &found), 0);
  // Both strings are built with explicit lengths, so the comparison covers the whole field, zeros
  // included, and does not stop at the first terminator.
  EXPECT_EQ(std::string(found.name, sizeof(found.name)),
            std::string("abc") + std::string(sizeof(found.name) - 3, '\0'));
}

TEST_P(WkTest, TheFirstGroupCreatedWinsALookup) {
  // Created in this order; codes sort the other way round.
  Add(MakeGroup("same", "3000002", "42"));
  Add(MakeGroup("same", "3000001", "42"));
  GroupInfo found;
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, "42", 0, &found), 0);
  EXPECT_STREQ(found.code, "3000002");
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_NAME, "same", 0, &found), 0);
  EXPECT_STREQ(found.code, "3000002");
}

TEST_P(WkTest, AnEmptyKeyFindsTheFirstGroupWithAnEmptyKey) {
  // The name shows whether a failed lookup wrote to the record: it must still be there after the
  // search of the empty directory.
  GroupInfo found = MakeGroup("untouched", "", "");
  EXPECT_EQ(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, "", 0, &found), 0);
  EXPECT_STREQ(found.name, "untouched");

  // This group is created first but has the key "9", so an empty key must pass over it; of the two
  // groups with an empty key, 3000001 is the earlier.
  Add(MakeGroup("A", "3000005", "9"));
  Add(MakeGroup(kRootName, "3000001", "", 1));
  Add(MakeGroup("CLASS", "3000001000001", ""));
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, "", 0, &found), 0);
  EXPECT_STREQ(found.code, "3000001");
  // A null key is expected to act as the empty one.
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, nullptr, 0, &found), 0);
  EXPECT_STREQ(found.code, "3000001");
}

TEST_P(WkTest, AFailedLookupLeavesTheRecordAlone) {
  Add(MakeGroup("A", "3000001", "1"));
  // Near misses of the one stored group: another id, a prefix of its code, its name in the other
  // case, its id with a trailing space, and its own id under the selector 7.
  struct Case {
    int by;
    const char* key;
  } cases[] = {{WK_BY_WORKFLOWID, "2"},
               {WK_BY_CODE, "300000"},
               {WK_BY_NAME, "a"},
               {WK_BY_WORKFLOWID, "1 "},
               {7, "1"}};
  for (const Case& c : cases) {
    GroupInfo record;
    std::memset(&record, 0x5A, sizeof(record));
    EXPECT_EQ(_wkGetGroupInfo(handle_, c.by, c.key, 0, &record), 0) << c.key;
    // Compares every byte of the struct, so even a partial write before the failure would show.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&record), sizeof(record)),
              std::string(sizeof(record), '\x5A'));
  }
}

TEST_P(WkTest, AKeyThatPointsIntoTheRecordIsReadBeforeTheRecordIsFilled) {
  Add(FullRecord());
  GroupInfo record = MakeGroup("", "", "1200003");
  // The key lies inside the output record. If the record were cleared first, the key would become
  // empty, match no group here and give 0.
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, record.workflowId, 0, &record), 0);
  EXPECT_STREQ(record.code, "3000001");
}

TEST_P(WkTest, AddingASecondGroupWithACodeInUseFails) {
  Add(MakeGroup("first", "3000001", "1"));
  // Only the code clashes; name and id differ, so the lookups below can tell whether the first
  // group was overwritten or any part of the second was stored.
  GroupInfo second = MakeGroup("second", "3000001", "2");
  EXPECT_EQ(_wkAddGroupInfo(handle_, &second), 0);
  GroupInfo found;
  ASSERT_GT(_wkGetGroupInfo(handle_, WK_BY_CODE, "3000001", 0, &found), 0);
  EXPECT_STREQ(found.name, "first");
  EXPECT_EQ(_wkGetGroupInfo(handle_, WK_BY_WORKFLOWID, "2", 0, &found), 0);
}

}  // namespace
}  // namespace wk_test
