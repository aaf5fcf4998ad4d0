// The directory's group operations: lookups, lists, additions and updates.
#include <string>
#include <vector>

#include "group_row.h"
#include "group_store.h"
#include "handle.h"
#include "list_output.h"
#include "qirra/no_throw.h"
#include "qirra/wk.h"
#include "qirra/wk_grants.h"
#include "text_arg.h"

namespace wk = qirra::wk;

namespace {

// Starts a list call: the previous list is released and the caller's pointer cleared, so a
// failure anywhere leaves a count of 0 with a null list.
void BeginList(CGroupUserObj* handle, GroupInfo** list) {
  if (list != nullptr) *list = nullptr;
  if (handle == nullptr) return;
  handle->groups.clear();
  handle->loan = qirra::LentPages::Loan();
  handle->listed.reset();
}

// Hands the caller a list that the memo keeps: a private view of its pages, or a copy in the
// handle's own memory, so that what the caller writes into it changes nobody else's list.
int HandOutKept(CGroupUserObj* handle, const wk::UserGroupList& kept, GroupInfo** list) {
  handle->loan = kept.Lend();
  if (handle->loan.data() != nullptr) {
    if (list != nullptr) *list = static_cast<GroupInfo*>(handle->loan.data());
    return static_cast<int>(kept.size());
  }
  kept.CopyTo(&handle->groups);
  return wk::Publish(handle->groups, list);
}

}  // namespace

int _wkGetOneGroupSubGroups(CGroupUserObj* handle, int parent, int groupType, GroupInfo** list,
                            int /*mode*/) {
  BeginList(handle, list);
  if (handle == nullptr || parent != 0) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    std::vector<wk::GroupRow> rows;
    if (!lease ||
        !wk::ListChildrenOfCode(*lease.get(), groupType, std::to_string(groupType), &rows)) {
      handle->nodeWrite.MissedTopLevel(groupType, {});
      return 0;
    }
    // What the caller looks for may be missing from the list; a top-level group made next
    // is made only while the list still stands.
    handle->nodeWrite.MissedTopLevel(groupType, rows);
    return wk::PublishGroups(rows, handle->groups, list);
  });
}

int _wkGetOneUserGroups(CGroupUserObj* handle, AFX_LONG userId, int groupType, GroupInfo** list,
                        int /*mode*/) {
  BeginList(handle, list);
  if (handle == nullptr || userId <= 0) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    wk::UserGroupMemo::Kept kept;
    if (!lease || !wk::ListUserGroups(*lease.get(), userId, groupType, &handle->groups, &kept))
      return 0;
    handle->listed = kept;
    if (handle->groups.empty() && kept != nullptr) return HandOutKept(handle, *kept, list);
    return wk::Publish(handle->groups, list);
  });
}

qirra::wk::Listed qirra::wk::ListedGrant(const CGroupUserObj* handle, NumberRule rule,
                                         std::int32_t number) noexcept {
  if (handle == nullptr || handle->listed == nullptr || rule == nullptr) return Listed::kUnknown;
  return qirra::AnswerOrFailure(Listed::kUnknown, [&] {
    return handle->listed->Grants(rule, number) ? Listed::kGrants : Listed::kGrantsNot;
  });
}

int _wkGetGroupsBelow(CGroupUserObj* handle, const char* code, GroupInfo** list) {
  BeginList(handle, list);
  if (handle == nullptr) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    std::vector<wk::GroupRow> rows;
    if (!lease || !wk::ListGroupsBelow(*lease.get(), wk::TextOrEmpty(code), &rows)) return 0;
    return wk::PublishGroups(rows, handle->groups, list);
  });
}

int _wkGetGroupInfo(CGroupUserObj* handle, int by, const char* key, int /*mode*/,
                    GroupInfo* record) {
  if (handle == nullptr || record == nullptr) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    // The key may point into `record` itself; it is read before the record is written.
    std::string text = wk::TextOrEmpty(key);
    qirra::db::Lease lease = handle->Borrow();
    if (lease && wk::FindRecord(*lease.get(), by, text, record)) return 1;
    // Not found, or not read: a node made next under this key is made only while none has it.
    if (by == WK_BY_WORKFLOWID) handle->nodeWrite.MissedKey(text);
    return 0;
  });
}

int _wkAddGroupInfo(CGroupUserObj* handle, const GroupInfo* record) {
  if (handle == nullptr || record == nullptr) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    wk::GroupRow row = wk::RowFromRecord(*record);
    // With the code just drawn: in the transaction that drew it.
    if (handle->nodeWrite.Holds(row.code)) return handle->nodeWrite.Add(row) ? 1 : 0;
    qirra::db::Lease lease = handle->Borrow();
    return lease && wk::InsertGroup(*lease.get(), row) ? 1 : 0;
  });
}

int _wkUpdateGroupInfo(CGroupUserObj* handle, int by, const char* key, int /*mode*/,
                       const GroupInfo* record) {
  if (handle == nullptr || record == nullptr || by != WK_BY_CODE) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    std::string code = wk::TextOrEmpty(key);
    wk::GroupRow wanted = wk::RowFromRecord(*record);
    qirra::db::Lease lease = handle->Borrow();
    if (!lease) return 0;
    std::optional<wk::StoredGroup> stored = wk::FindGroup(*lease.get(), WK_BY_CODE, code);
    if (!stored) return 0;
    // A repeated registration hands back what it looked up; writing it again would only
    // churn the database.
    if (stored->row == wanted) return 1;
    return wk::UpdateGroup(*lease.get(), stored->id, wanted) ? 1 : 0;
  });
}
