#include "group_store.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>

#include "change_stamp.h"
#include "code_sequence.h"
#include "qirra/memo.h"
#include "qirra/thread_owned.h"
#include "qirra/wk.h"
#include "query.h"
#include "user_group_memo.h"

namespace qirra::wk {
namespace {

// Column order of every group query; ReadGroup depends on it.
#define WK_GROUP_SELECT                                                                   \
  "SELECT g.id, g.code, g.name, g.workflow_id, g.address, g.extra_text1, g.extra_text2, " \
  "g.level, g.group_type, g.reserved_head_hex, g.reserved_tail_hex FROM wk_groups g "

constexpr std::string_view kFindByCode = WK_GROUP_SELECT "WHERE g.code = ? ORDER BY g.id LIMIT 1";
constexpr std::string_view kFindByName = WK_GROUP_SELECT "WHERE g.name = ? ORDER BY g.id LIMIT 1";
constexpr std::string_view kFindByWorkflowId =
    WK_GROUP_SELECT "WHERE g.workflow_id = ? ORDER BY g.id LIMIT 1";
// The first code, in byte order, of a range bounded above; from a code on or from after one.
constexpr std::string_view kFirstCodeFrom =
    WK_GROUP_SELECT "WHERE g.code >= ? AND g.code <= ? ORDER BY g.code LIMIT 1";
constexpr std::string_view kFirstCodeAfter =
    WK_GROUP_SELECT "WHERE g.code > ? AND g.code <= ? ORDER BY g.code LIMIT 1";
// Unordered: the rows are put in code order here (byte order, the order of ORDER BY g.code on
// both drivers), which spares the database a sorter for the few groups of a user.
constexpr std::string_view kListUserGroups = WK_GROUP_SELECT
    "JOIN wk_memberships m ON m.group_id = g.id "
    "WHERE m.user_id = ? AND g.group_type = ?";
// The ids of the user's groups, and one of them by its id, for a list made anew from the one
// read before.
constexpr std::string_view kListUserGroupIds =
    "SELECT m.group_id FROM wk_memberships m JOIN wk_groups g ON g.id = m.group_id "
    "WHERE m.user_id = ? AND g.group_type = ? ORDER BY m.group_id";
constexpr std::string_view kFindUserGroupById =
    WK_GROUP_SELECT "WHERE g.id = ? AND g.group_type = ?";
constexpr std::string_view kListAfterCode = WK_GROUP_SELECT "WHERE g.code > ? ORDER BY g.code";

#undef WK_GROUP_SELECT

// PostgreSQL: a user's groups together with the directory's stamp (change_stamp.h), in one
// statement and so one snapshot: after the stamp's part (ServerStampWith), the columns of a
// group query, then the stamp's (NULL while the triggers do not stand as made). The groups come
// only when the stamp is not the one bound (the caller's kept list's, or NULL), else one row
// with NULL groups' columns; a user without groups also gives that row. OFFSET 0 keeps the
// groups' query a subquery of its own, so that the stamp's comparison gates it (a one-time
// filter) instead of filtering its rows once the join has been made. Parameters: the user, the
// group type, the kept stamp's three numbers.
constexpr std::string_view kListUserGroupsStamped =
    " SELECT g.id, g.code, g.name, g.workflow_id, g.address, g.extra_text1, g.extra_text2, "
    "g.level, g.group_type, g.reserved_head_hex, g.reserved_tail_hex, "
    "s.records, s.lists, s.version "
    "FROM (SELECT 1) AS one LEFT JOIN stamp s ON true LEFT JOIN LATERAL ("
    "SELECT g.* FROM wk_groups g JOIN wk_memberships m ON m.group_id = g.id "
    "WHERE m.user_id = ? AND g.group_type = ? AND (s.records IS NULL OR "
    "(s.records, s.lists, s.version) IS DISTINCT FROM (?, ?, ?)) OFFSET 0) g ON true";
constexpr int kStampColumn = 11;

constexpr std::string_view kCodeInUse = "SELECT 1 FROM wk_groups WHERE code = ?";
constexpr std::string_view kKeyInUse = "SELECT 1 FROM wk_groups WHERE workflow_id = ? LIMIT 1";
constexpr std::string_view kInsertGroup =
    "INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, extra_text2, level, "
    "group_type, reserved_head_hex, reserved_tail_hex) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kUpdateGroup =
    "UPDATE wk_groups SET code = ?, name = ?, workflow_id = ?, address = ?, extra_text1 = ?, "
    "extra_text2 = ?, level = ?, group_type = ?, reserved_head_hex = ?, reserved_tail_hex = ? "
    "WHERE id = ?";
constexpr int kRowParameters = 10;

constexpr std::string_view kAddMembership =
    "INSERT INTO wk_memberships (user_id, group_id) VALUES (?, ?) "
    "ON CONFLICT (user_id, group_id) DO NOTHING";
constexpr std::string_view kRemoveMembership =
    "DELETE FROM wk_memberships WHERE user_id = ? AND group_id = ? RETURNING user_id";
constexpr std::string_view kListMembers =
    "SELECT user_id FROM wk_memberships WHERE group_id = ? ORDER BY user_id";
constexpr std::string_view kAddMembershipReturning =
    "INSERT INTO wk_memberships (user_id, group_id) VALUES (?, ?) "
    "ON CONFLICT (user_id, group_id) DO NOTHING RETURNING user_id";
// PostgreSQL: many pairs to a statement, as two arrays of the same length; the rows made or
// ended come back. Repeated pairs are made or ended once.
constexpr std::string_view kAddMemberships =
    "INSERT INTO wk_memberships (user_id, group_id) "
    "SELECT u, g FROM unnest(CAST(? AS BIGINT[]), CAST(? AS BIGINT[])) AS c (u, g) "
    "ON CONFLICT (user_id, group_id) DO NOTHING RETURNING user_id, group_id";
constexpr std::string_view kRemoveMemberships =
    "DELETE FROM wk_memberships m "
    "USING unnest(CAST(? AS BIGINT[]), CAST(? AS BIGINT[])) AS c (u, g) "
    "WHERE m.user_id = c.u AND m.group_id = c.g RETURNING m.user_id, m.group_id";
// Pairs to one PostgreSQL statement: large enough that round trips cost little beside the
// rows, small enough that the arrays' text stays a few hundred kilobytes.
constexpr std::size_t kPairsPerStatement = 20000;
constexpr std::string_view kCountMemberships =
    "SELECT m.user_id, COUNT(*) FROM wk_memberships m JOIN wk_groups g ON g.id = m.group_id "
    "WHERE g.group_type = ? GROUP BY m.user_id ORDER BY m.user_id";

StoredGroup ReadGroup(db::Statement& statement) {
  StoredGroup group;
  group.id = statement.ColumnInt(0);
  GroupRow& row = group.row;
  row.code = statement.ColumnText(1);
  row.name = statement.ColumnText(2);
  row.workflowId = statement.ColumnText(3);
  row.address = statement.ColumnText(4);
  row.extraText1 = statement.ColumnText(5);
  row.extraText2 = statement.ColumnText(6);
  row.level = static_cast<std::int16_t>(statement.ColumnInt(7));
  row.groupType = static_cast<std::int16_t>(statement.ColumnInt(8));
  row.reservedHead = FromHex(statement.ColumnText(9), sizeof(GroupInfo::reservedHead));
  row.reservedTail = FromHex(statement.ColumnText(10), sizeof(GroupInfo::reservedTail));
  return group;
}

// The row that `statement` stands on (the columns of WK_GROUP_SELECT) into `record`, as
// RecordFromRow(ReadGroup(statement).row) writes it, without the row between them. Gives the
// code as stored (a record holds at most 40 bytes of it), valid until the statement steps.
std::string_view ReadRecord(db::Statement& statement, GroupInfo* record) {
  auto text = [&](int column, char* field, std::size_t size) {
    WriteTextField(statement.ColumnText(column), field, size);
  };
  std::string_view code = statement.ColumnText(1);
  WriteTextField(code, record->code, sizeof record->code);
  text(2, record->name, sizeof record->name);
  text(3, record->workflowId, sizeof record->workflowId);
  text(4, record->address, sizeof record->address);
  text(5, record->extraText1, sizeof record->extraText1);
  text(6, record->extraText2, sizeof record->extraText2);
  record->level = static_cast<std::int16_t>(statement.ColumnInt(7));
  record->groupType = static_cast<std::int16_t>(statement.ColumnInt(8));
  BytesFromHex(statement.ColumnText(9), record->reservedHead, sizeof record->reservedHead);
  BytesFromHex(statement.ColumnText(10), record->reservedTail, sizeof record->reservedTail);
  return code;
}

void BindRow(db::Statement& statement, const GroupRow& row) {
  statement.BindText(1, row.code);
  statement.BindText(2, row.name);
  statement.BindText(3, row.workflowId);
  statement.BindText(4, row.address);
  statement.BindText(5, row.extraText1);
  statement.BindText(6, row.extraText2);
  statement.BindInt(7, row.level);
  statement.BindInt(8, row.groupType);
  statement.BindText(9, ToHex(row.reservedHead));
  statement.BindText(10, ToHex(row.reservedTail));
}

// Steps a group query to its end, keeping the rows that `keep` accepts until it answers
// `kStop`.
enum class Take { kKeep, kSkip, kStop };
template <typename Filter>
bool CollectGroups(Query& query, std::vector<GroupRow>* out, Filter keep) {
  out->clear();
  db::Status status;
  while ((status = query->Step()) == db::Status::kRow) {
    StoredGroup group = ReadGroup(*query);
    Take take = keep(group.row);
    if (take == Take::kStop) return true;
    if (take == Take::kKeep) out->push_back(std::move(group.row));
  }
  if (status == db::Status::kDone) return true;
  out->clear();
  return false;
}

bool IsDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

namespace {

std::string_view FindSql(int by) {
  switch (by) {
    case WK_BY_CODE:
      return kFindByCode;
    case WK_BY_NAME:
      return kFindByName;
    case WK_BY_WORKFLOWID:
      return kFindByWorkflowId;
    default:
      return {};
  }
}

}  // namespace

std::optional<StoredGroup> FindGroup(db::Connection& connection, int by, std::string_view key) {
  std::string_view sql = FindSql(by);
  if (sql.empty()) return std::nullopt;
  Query query(connection, sql);
  if (!query) return std::nullopt;
  query->BindText(1, key);
  if (query->Step() != db::Status::kRow) return std::nullopt;
  return ReadGroup(*query);
}

bool FindRecord(db::Connection& connection, int by, std::string_view key, GroupInfo* record) {
  std::string_view sql = FindSql(by);
  if (sql.empty()) return false;
  Query query(connection, sql);
  if (!query) return false;
  query->BindText(1, key);
  if (query->Step() != db::Status::kRow) return false;
  ReadRecord(*query, record);
  return true;
}

namespace {

bool AnyRow(db::Connection& connection, std::string_view sql, std::string_view value, bool* found) {
  Query query(connection, sql);
  if (!query) return false;
  query->BindText(1, value);
  db::Status status = query->Step();
  if (status != db::Status::kRow && status != db::Status::kDone) return false;
  *found = status == db::Status::kRow;
  return true;
}

}  // namespace

bool CodeInUse(db::Connection& connection, std::string_view code, bool* inUse) {
  return AnyRow(connection, kCodeInUse, code, inUse);
}

bool KeyInUse(db::Connection& connection, std::string_view key, bool* inUse) {
  return AnyRow(connection, kKeyInUse, key, inUse);
}

bool InsertGroup(db::Connection& connection, const GroupRow& row) {
  Query query(connection, kInsertGroup);
  if (!query) return false;
  BindRow(*query, row);
  return query.Run();
}

bool UpdateGroup(db::Connection& connection, std::int64_t id, const GroupRow& row) {
  Query query(connection, kUpdateGroup);
  if (!query) return false;
  BindRow(*query, row);
  query->BindInt(kRowParameters + 1, id);
  return query.Run();
}

bool ListChildrenOfCode(db::Connection& connection, int groupType, std::string_view prefix,
                        std::vector<GroupRow>* out) {
  out->clear();
  const std::size_t childSize = prefix.size() + kSequenceDigits;
  // Every code that begins with the prefix and six digits lies in [prefix000000,
  // prefix999999] in byte order, and so does the whole tree below those codes: each code is
  // followed by the codes that extend it. Seeking from one child's code past everything that
  // begins with it reads one row a child, however large the tree below it is.
  std::string high(prefix);
  high.append(kSequenceDigits, '9');
  std::string from(prefix);
  from.append(kSequenceDigits, '0');
  bool inclusive = true;
  for (;;) {
    Query query(connection, inclusive ? kFirstCodeFrom : kFirstCodeAfter);
    if (!query) break;
    query->BindText(1, from);
    query->BindText(2, high);
    db::Status status = query->Step();
    if (status == db::Status::kDone) return true;
    if (status != db::Status::kRow) break;
    std::string_view code = query->ColumnText(1);
    std::string_view head = code.substr(0, childSize);
    if (head.size() < childSize || !IsDigits(head.substr(prefix.size()))) {
      // No child begins with it, but one may extend it (a code of five digits, say): the
      // next code is the next candidate.
      from.assign(code);
      inclusive = false;
      continue;
    }
    bool child = code.size() == childSize;
    // The codes that begin with `head` end before `head` with its last digit one higher
    // (after '9' comes ':', which sorts after every digit).
    from.assign(head);
    ++from.back();
    inclusive = true;
    if (child) {
      StoredGroup group = ReadGroup(*query);
      if (group.row.groupType == groupType) out->push_back(std::move(group.row));
    }
  }
  out->clear();
  return false;
}

namespace {

constexpr std::size_t kTypicalCodeBytes = 24;

// Steps a query whose rows begin with the columns of a group query to its end, into records
// in code order and their groups' ids; a row whose id is NULL holds no group. With `stamp`,
// also the change stamp that the first row carries from kStampColumn on (none when NULL).
bool ReadUserGroups(db::Statement& query, std::size_t sizeHint, std::vector<GroupInfo>* out,
                    std::vector<std::int64_t>* ids, std::optional<ChangeStamp>* stamp) {
  out->clear();
  ids->clear();
  // The codes as stored (a record holds at most 40 bytes of one), one after another.
  std::string codes;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  db::Status status;
  bool first = true;
  while ((status = query.Step()) == db::Status::kRow) {
    if (stamp != nullptr && first && !query.ColumnIsNull(kStampColumn)) {
      *stamp = ChangeStamp{query.ColumnInt(kStampColumn), query.ColumnInt(kStampColumn + 1),
                           query.ColumnInt(kStampColumn + 2)};
    }
    first = false;
    if (query.ColumnIsNull(0)) continue;
    // Room is made once a group comes: the server that finds the kept list's stamp sends none,
    // and a large list's room (4.4 MB for 10,000 groups) would be taken and given back for
    // nothing.
    if (out->empty()) {
      out->reserve(sizeHint);
      ids->reserve(sizeHint);
      spans.reserve(sizeHint);
      codes.reserve(sizeHint * kTypicalCodeBytes);
    }
    out->emplace_back();
    std::string_view code = ReadRecord(query, &out->back());
    ids->push_back(query.ColumnInt(0));
    spans.emplace_back(codes.size(), code.size());
    codes.append(code);
  }
  if (status != db::Status::kDone) {
    out->clear();
    ids->clear();
    if (stamp != nullptr) stamp->reset();
    return false;
  }
  // Codes are unique, so the order is total; byte order, as ORDER BY code gives on both drivers.
  auto code = [&](std::size_t i) {
    return std::string_view(codes).substr(spans[i].first, spans[i].second);
  };
  // Groups are mostly made in code order, and so come in it.
  bool ordered = true;
  for (std::size_t i = 1; i < spans.size() && ordered; ++i) ordered = code(i - 1) < code(i);
  if (ordered) return true;
  std::vector<std::size_t> order(out->size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return code(a) < code(b); });
  std::vector<GroupInfo> sorted(out->size());
  std::vector<std::int64_t> sortedIds(out->size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted[i] = (*out)[order[i]];
    sortedIds[i] = (*ids)[order[i]];
  }
  out->swap(sorted);
  ids->swap(sortedIds);
  return true;
}

// The whole list read plainly; `sizeHint`: how many groups it is likely to hold (room is made
// for them at once).
bool QueryUserGroups(db::Connection& connection, std::int64_t userId, int groupType,
                     std::size_t sizeHint, std::vector<GroupInfo>* out,
                     std::vector<std::int64_t>* ids) {
  out->clear();
  ids->clear();
  Query query(connection, kListUserGroups);
  if (!query) return false;
  query->BindInt(1, userId);
  query->BindInt(2, groupType);
  return ReadUserGroups(*query, sizeHint, out, ids, nullptr);
}

// The connections of this thread on which the stamped statement could not be prepared (a
// directory made before the stamp, until init-db runs again): asked plainly, without a failed
// statement at every call. Few, and forgotten all at once when they grow many.
std::vector<std::uint64_t>& ConnectionsWithoutServerStamp() {
  struct WithoutStamp {
    std::vector<std::uint64_t> serials;
  };
  return ThreadOwned<WithoutStamp>().serials;
}

const std::string& StampedListSql() {
  static const std::string sql =
      std::string(ServerStampWith()) + std::string(kListUserGroupsStamped);
  return sql;
}

// PostgreSQL: the user's list from the server, and with it the directory's stamp, in one
// statement; while the stamp is `keptStamp` the server sends no group (`*out` empty, `*stamp`
// equal to it). False when the statement cannot be run; the caller then reads the list plainly.
bool ReadStampedOnServer(db::Connection& connection, std::int64_t userId, int groupType,
                         std::size_t sizeHint, const std::optional<ChangeStamp>& keptStamp,
                         std::vector<GroupInfo>* out, std::vector<std::int64_t>* ids,
                         std::optional<ChangeStamp>* stamp) {
  const std::uint64_t serial = connection.serial();
  std::vector<std::uint64_t>& withoutStamp = ConnectionsWithoutServerStamp();
  if (std::find(withoutStamp.begin(), withoutStamp.end(), serial) != withoutStamp.end())
    return false;
  Query query(connection, StampedListSql());
  if (!query) {
    if (connection.LastStatus() == db::Status::kNoTable) {
      if (withoutStamp.size() >= 64) withoutStamp.clear();
      withoutStamp.push_back(serial);
    }
    return false;
  }
  query->BindInt(1, userId);
  query->BindInt(2, groupType);
  if (keptStamp) {
    query->BindInt(3, keptStamp->records);
    query->BindInt(4, keptStamp->lists);
    query->BindInt(5, keptStamp->schemaVersion);
  }
  return ReadUserGroups(*query, sizeHint, out, ids, stamp);
}

// The user's list after changes that left every group's record as it was but those of the
// groups in `updated` (sorted; the other records are as `before` holds them, in code order,
// with their ids; groups may have been made, memberships changed): the user's group ids read
// afresh, the records of groups that stayed and were not updated taken from `before`, those of
// the others read one by one.
// False when a query fails, or when a new group's code is too long for its record to hold and
// so to place it; the caller then reads the whole list.
bool UpdateUserGroups(db::Connection& connection, std::int64_t userId, int groupType,
                      const UserGroupList& before, const std::vector<std::int64_t>& updated,
                      std::vector<GroupInfo>* out, std::vector<std::int64_t>* ids) {
  const std::size_t count = before.size();
  const std::vector<std::int64_t>& beforeIds = before.ids();
  std::vector<std::int64_t> now;
  {
    Query query(connection, kListUserGroupIds);
    if (!query) return false;
    query->BindInt(1, userId);
    query->BindInt(2, groupType);
    now.reserve(count + 1);
    db::Status status;
    while ((status = query->Step()) == db::Status::kRow) now.push_back(query->ColumnInt(0));
    if (status != db::Status::kDone) return false;
  }
  // Both in id order: `now` as the query gives it, the list's positions by their ids (groups
  // are mostly made in code order, so their ids usually come in order already).
  std::vector<std::pair<std::int64_t, std::size_t>> byId(count);
  for (std::size_t i = 0; i < count; ++i) byId[i] = {beforeIds[i], i};
  if (!std::is_sorted(byId.begin(), byId.end())) std::sort(byId.begin(), byId.end());
  if (!std::is_sorted(now.begin(), now.end())) std::sort(now.begin(), now.end());
  std::vector<char> stays(count, 0);
  std::vector<std::int64_t> added;
  std::size_t j = 0;
  for (std::int64_t id : now) {
    while (j < byId.size() && byId[j].first < id) ++j;
    if (j < byId.size() && byId[j].first == id &&
        !std::binary_search(updated.begin(), updated.end(), id))
      stays[byId[j].second] = 1;
    else
      added.push_back(id);
  }
  std::vector<GroupInfo> fresh(added.size());
  std::vector<std::size_t> freshOrder(added.size());
  std::iota(freshOrder.begin(), freshOrder.end(), 0);
  for (std::size_t k = 0; k < added.size(); ++k) {
    Query query(connection, kFindUserGroupById);
    if (!query) return false;
    query->BindInt(1, added[k]);
    query->BindInt(2, groupType);
    if (query->Step() != db::Status::kRow) return false;
    if (ReadRecord(*query, &fresh[k]).size() >= sizeof fresh[k].code) return false;
  }
  std::sort(freshOrder.begin(), freshOrder.end(), [&](std::size_t a, std::size_t b) {
    return std::strcmp(fresh[a].code, fresh[b].code) < 0;
  });
  // Merged in code order.
  out->clear();
  ids->clear();
  out->reserve(now.size());
  ids->reserve(now.size());
  std::size_t next = 0;
  GroupInfo record;
  for (std::size_t i = 0; i <= count; ++i) {
    if (i < count) record = before[i];
    // A new group's record holds its whole code (below 40 bytes): byte order, a shorter code
    // first where one begins the other; where the two are equal the kept one's code was cut
    // (codes are unique), so the new one comes first.
    while (next < freshOrder.size() &&
           (i == count || std::strcmp(fresh[freshOrder[next]].code, record.code) <= 0)) {
      out->push_back(fresh[freshOrder[next]]);
      ids->push_back(added[freshOrder[next]]);
      ++next;
    }
    if (i < count && stays[i]) {
      out->push_back(record);
      ids->push_back(beforeIds[i]);
    }
  }
  return true;
}

// What is to be read again of a user's list, as the evidence of what changed since the
// thread's memo kept it tells.
struct ToRead {
  enum class What {
    kNothing,  // the list kept is what the tables hold
    kChanged,  // which groups the user is in, and the records of `updated`: the rest is kept
    kWhole,    // not known: the whole list (on PostgreSQL the server, asked with the list,
               // sends no group while the stamp of the list kept stands)
  };
  What what = What::kWhole;
  UserGroupMemo::Entry* kept = nullptr;  // what the memo keeps for the key
  std::vector<std::int64_t> updated;     // kChanged: the groups updated since (sorted)
  std::optional<ChangeStamp> stamp;      // SQLite: the stamp now, vouched for by the mark
};

// The one judge of a kept list's freshness, from the cheapest evidence on: the database's
// commit mark (nothing committed since the list was read); on SQLite, the directory's stamp
// (nothing written to its tables, whatever was committed elsewhere), and while its records'
// stamp stands, the update log since (which records may differ; which groups the user is in is
// read again). On PostgreSQL without a mark the stamp that came with the call's first statement,
// else the server in the statement that reads the list.
ToRead WhatToReadAgain(db::Connection& connection, const db::MarkedRead& read, UserGroupMemo& memo,
                       std::int64_t userId, int groupType) {
  ToRead toRead;
  UserGroupMemo::Entry* kept = toRead.kept = memo.Find(connection.serial(), userId, groupType);
  if (!read.marked()) {
    // PostgreSQL without a mark: the stamp that came with the first statement of this call
    // (RideStampAlong) vouches for the list kept under it.
    if (kept != nullptr && kept->stamp && kept->stamp == StampRiddenInThisCall(connection))
      toRead.what = ToRead::What::kNothing;
    return toRead;
  }
  if (kept != nullptr && kept->mark == read.mark()) {
    toRead.what = ToRead::What::kNothing;
    return toRead;
  }
  // Something was committed. The stamp read now is the database's at read.mark() only if
  // nothing was committed while it was read; what is read next belongs to it too while
  // nothing is committed until the end.
  toRead.stamp = ReadChangeStamp(connection);
  if (!read.NothingCommittedSinceMark()) toRead.stamp.reset();
  if (!toRead.stamp || kept == nullptr || !kept->stamp) return toRead;
  const ChangeStamp& was = *kept->stamp;
  const ChangeStamp& now = *toRead.stamp;
  if (was == now) {
    toRead.what = ToRead::What::kNothing;
  } else if (was.records == now.records && was.schemaVersion == now.schemaVersion &&
             kept->list->ids().size() == kept->list->size() &&
             ReadUpdatedGroups(connection, was.updates, now.updates, &toRead.updated)) {
    toRead.what = ToRead::What::kChanged;
  }
  return toRead;
}

// The one reading path: what `toRead` names (not kNothing) into `*out`, with the ids of its
// groups. kChanged makes the list anew from the one kept, else (or when that fails) the whole
// list is read: on PostgreSQL with the stamp, which then sets `*stamp` (equal to the kept
// list's when the server sent no group). A list made anew takes its ids, the records it reads
// and the records kept from statements of their own, so it is one the database held only when
// nothing was committed from `read`'s mark to its end; else the whole list is read, in one
// statement.
bool ReadAgain(db::Connection& connection, const db::MarkedRead& read, std::int64_t userId,
               int groupType, const ToRead& toRead, std::vector<GroupInfo>* out,
               std::vector<std::int64_t>* ids, std::optional<ChangeStamp>* stamp) {
  const UserGroupMemo::Entry* kept = toRead.kept;
  if (toRead.what == ToRead::What::kChanged &&
      UpdateUserGroups(connection, userId, groupType, *kept->list, toRead.updated, out, ids) &&
      read.NothingCommittedSinceMark())
    return true;
  const std::size_t sizeHint = kept != nullptr ? kept->list->size() : 0;
  if (connection.driver() == db::Driver::kPostgresql &&
      ReadStampedOnServer(connection, userId, groupType, sizeHint,
                          kept != nullptr ? kept->stamp : std::nullopt, out, ids, stamp))
    return true;
  return QueryUserGroups(connection, userId, groupType, sizeHint, out, ids);
}

}  // namespace

bool ListUserGroups(db::Connection& connection, std::int64_t userId, int groupType,
                    std::vector<GroupInfo>* out, UserGroupMemo::Kept* kept) {
  out->clear();
  kept->reset();
  std::vector<std::int64_t> ids;
  // With the memo off every call reads the whole list, and nothing is kept.
  if (MemoOff(Memo::kGroups)) return QueryUserGroups(connection, userId, groupType, 0, out, &ids);
  db::MarkedRead read(connection, Memo::kGroups);
  UserGroupMemo& memo = UserGroupMemo::ForThisThread();
  ToRead toRead = WhatToReadAgain(connection, read, memo, userId, groupType);
  std::optional<ChangeStamp> stamp = toRead.stamp;
  if (toRead.what != ToRead::What::kNothing &&
      !ReadAgain(connection, read, userId, groupType, toRead, out, &ids, &stamp))
    return false;
  // What was read belongs to the mark while nothing was committed meanwhile; on PostgreSQL,
  // to the stamp that came with it in its snapshot, whatever was committed since.
  const bool underMark = read.NothingCommittedSinceMark();
  const bool serverStamped = connection.driver() == db::Driver::kPostgresql && stamp;
  // The next call's first statement brings the stamp along, so that its list needs no round
  // trip of its own while the stamp stands.
  if (serverStamped && !read.marked())
    RideStampAlong(connection, connection.Prepare(StampedListSql()));
  const db::CommitMark mark = underMark ? read.mark() : db::CommitMark();
  if (toRead.what == ToRead::What::kNothing ||
      (serverStamped && toRead.kept != nullptr && toRead.kept->stamp == stamp)) {
    // The list kept stands (the server sent no group).
    memo.Vouch(toRead.kept, toRead.what == ToRead::What::kNothing ? read.mark() : mark);
    *kept = toRead.kept->list;
  } else if (underMark || serverStamped) {
    *kept = memo.Keep(connection.serial(), mark, stamp, userId, groupType, *out, ids);
  }
  return true;
}

bool ListGroupsBelow(db::Connection& connection, std::string_view prefix,
                     std::vector<GroupRow>* out) {
  Query query(connection, kListAfterCode);
  if (!query) return false;
  query->BindText(1, prefix);
  // In byte order the codes that extend `prefix` directly follow it, so the first code
  // that does not begin with it ends the run.
  return CollectGroups(query, out, [&](const GroupRow& row) {
    return row.code.compare(0, prefix.size(), prefix) == 0 ? Take::kKeep : Take::kStop;
  });
}

bool AddMembership(db::Connection& connection, std::int64_t userId, std::int64_t groupId) {
  Query query(connection, kAddMembership);
  if (!query) return false;
  query->BindInt(1, userId);
  query->BindInt(2, groupId);
  return query.Run();
}

bool RemoveMembership(db::Connection& connection, std::int64_t userId, std::int64_t groupId,
                      bool* removed) {
  Query query(connection, kRemoveMembership);
  if (!query) return false;
  query->BindInt(1, userId);
  query->BindInt(2, groupId);
  int rows = 0;
  if (!query.Run(&rows)) return false;
  *removed = rows > 0;
  return true;
}

bool ListMembers(db::Connection& connection, std::int64_t groupId, std::vector<AFX_LONG>* out) {
  Query query(connection, kListMembers);
  if (!query) return false;
  query->BindInt(1, groupId);
  out->clear();
  db::Status status;
  while ((status = query->Step()) == db::Status::kRow) {
    out->push_back(static_cast<AFX_LONG>(query->ColumnInt(0)));
  }
  if (status == db::Status::kDone) return true;
  out->clear();
  return false;
}

namespace {

bool ChangeOneByOne(db::Connection& connection, bool grant,
                    const std::vector<MembershipPair>& pairs, int* changed) {
  Query query(connection, grant ? kAddMembershipReturning : kRemoveMembership);
  if (!query) return false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    query->Reset();
    query->BindInt(1, pairs[i].userId);
    query->BindInt(2, pairs[i].groupId);
    int rows = 0;
    if (!query.Run(&rows)) return false;
    changed[i] = rows > 0 ? 1 : 0;
  }
  return true;
}

void AppendNumber(std::string& text, std::int64_t value) {
  text += text.size() > 1 ? "," : "";
  text += std::to_string(value);
}

struct PairHash {
  std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& pair) const noexcept {
    return std::hash<std::int64_t>()(pair.first * 1000003 ^ pair.second);
  }
};

// The pairs [begin, end) in one statement; each row it gives marks the first of the pairs that
// name it.
bool ChangeInOneStatement(db::Connection& connection, bool grant,
                          const std::vector<MembershipPair>& pairs, std::size_t begin,
                          std::size_t end, int* changed) {
  Query query(connection, grant ? kAddMemberships : kRemoveMemberships);
  if (!query) return false;
  std::string users = "{";
  std::string groups = "{";
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::size_t, PairHash> first;
  first.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    AppendNumber(users, pairs[i].userId);
    AppendNumber(groups, pairs[i].groupId);
    first.try_emplace({pairs[i].userId, pairs[i].groupId}, i);
    changed[i] = 0;
  }
  users += '}';
  groups += '}';
  query->BindText(1, users);
  query->BindText(2, groups);
  db::Status status;
  while ((status = query->Step()) == db::Status::kRow) {
    auto it = first.find({query->ColumnInt(0), query->ColumnInt(1)});
    if (it != first.end()) changed[it->second] = 1;
  }
  return status == db::Status::kDone;
}

}  // namespace

bool ChangeMemberships(db::Connection& connection, bool grant,
                       const std::vector<MembershipPair>& pairs, int* changed) {
  if (connection.driver() != db::Driver::kPostgresql)
    return ChangeOneByOne(connection, grant, pairs, changed);
  for (std::size_t begin = 0; begin < pairs.size(); begin += kPairsPerStatement) {
    std::size_t end = std::min(pairs.size(), begin + kPairsPerStatement);
    if (!ChangeInOneStatement(connection, grant, pairs, begin, end, changed)) return false;
  }
  return true;
}

bool CountMemberships(db::Connection& connection, int groupType, std::vector<AFX_LONG>* users,
                      std::vector<int>* counts) {
  Query query(connection, kCountMemberships);
  if (!query) return false;
  query->BindInt(1, groupType);
  users->clear();
  counts->clear();
  db::Status status;
  while ((status = query->Step()) == db::Status::kRow) {
    users->push_back(static_cast<AFX_LONG>(query->ColumnInt(0)));
    counts->push_back(static_cast<int>(query->ColumnInt(1)));
  }
  if (status == db::Status::kDone) return true;
  users->clear();
  counts->clear();
  return false;
}

}  // namespace qirra::wk
