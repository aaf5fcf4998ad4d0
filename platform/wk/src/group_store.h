// The directory's groups and memberships in a connection's database: every read and write of
// the wk_groups and wk_memberships tables (see schema.h). All SQL is fixed text; every value
// is a bound parameter.
//
// Failures (a missing table, a broken connection, a constraint) read as "nothing": an empty
// optional, false, or an empty list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "group_row.h"
#include "qirra/db.h"
#include "qirra/types.h"
#include "user_group_memo.h"

namespace qirra::wk {

struct StoredGroup {
  std::int64_t id = 0;
  GroupRow row;
};

// The first group in creation order whose code (WK_BY_CODE), name (WK_BY_NAME) or workflowId
// (WK_BY_WORKFLOWID) equals `key` byte for byte.
std::optional<StoredGroup> FindGroup(db::Connection& connection, int by, std::string_view key);
// The same group straight into a record (as RecordFromRow writes it); false, `record`
// untouched, when there is none.
bool FindRecord(db::Connection& connection, int by, std::string_view key, GroupInfo* record);
bool CodeInUse(db::Connection& connection, std::string_view code, bool* inUse);
// Whether some group's workflowId is `key`; false when the query fails.
bool KeyInUse(db::Connection& connection, std::string_view key, bool* inUse);

bool InsertGroup(db::Connection& connection, const GroupRow& row);
bool UpdateGroup(db::Connection& connection, std::int64_t id, const GroupRow& row);

// Lists, ordered by code (byte order). Each gives false when the query fails.
// Groups of `groupType` whose code is `prefix` followed by exactly six decimal digits.
bool ListChildrenOfCode(db::Connection& connection, int groupType, std::string_view prefix,
                        std::vector<GroupRow>* out);
// The groups of `groupType` of which `userId` is a member, as records (each as RecordFromRow
// writes a row). `*kept` is set to the list that the calling thread's memo keeps of them
// (user_group_memo.h: shared, never to be written), null when it keeps none; `*out` holds the
// records read for this call (those of `*kept` when both are set), or is empty while `*kept`
// holds them.
bool ListUserGroups(db::Connection& connection, std::int64_t userId, int groupType,
                    std::vector<GroupInfo>* out, UserGroupMemo::Kept* kept);
// Groups whose code begins with `prefix` and is longer.
bool ListGroupsBelow(db::Connection& connection, std::string_view prefix,
                     std::vector<GroupRow>* out);

bool AddMembership(db::Connection& connection, std::int64_t userId, std::int64_t groupId);
// Sets `*removed` to whether a membership was there.
bool RemoveMembership(db::Connection& connection, std::int64_t userId, std::int64_t groupId,
                      bool* removed);
bool ListMembers(db::Connection& connection, std::int64_t groupId, std::vector<AFX_LONG>* out);

struct MembershipPair {
  std::int64_t userId = 0;
  std::int64_t groupId = 0;
};
// Makes (grant) or ends the memberships of `pairs`, as if one at a time in order, within the
// transaction that the caller holds; `changed[i]` becomes 1 when pair i made or ended one, 0
// when it found it so. SQLite steps one prepared statement a pair; PostgreSQL sends the pairs
// as arrays, many to a statement, so that a batch costs a few round trips.
bool ChangeMemberships(db::Connection& connection, bool grant,
                       const std::vector<MembershipPair>& pairs, int* changed);
// The users who are members of a group of `groupType`, ascending, and how many such groups each.
bool CountMemberships(db::Connection& connection, int groupType, std::vector<AFX_LONG>* users,
                      std::vector<int>* counts);

}  // namespace qirra::wk
