/*
 * Turns the directory library's raw answers into spans, booleans and a three-way result for new
 * codes. Both listing calls pass their count and pointer through AsList, while lookups and writes
 * succeed only on an answer above 0. No state is kept here, so what one call leaves for the next
 * lies with the handle.
 */
#include "bindings/directory_calls.h"

#include <cstring>

namespace zandrik {

namespace {

GroupList AsList(const GroupInfo* records, int count) {
  // A count of -1 would become a huge size in the cast below, so it must leave here.
  if (count <= 0 || records == nullptr) return {};
  return GroupList(records, static_cast<std::size_t>(count));
}

}  // namespace

GroupList ListUserGroups(CGroupUserObj* handle, AFX_LONG userId) {
  GroupInfo* list = nullptr;
  int count = _wkGetOneUserGroups(handle, userId, kFunctionTreeGroupType, &list, 1);
  return AsList(list, count);
}

qirra::wk::Listed ListedGrant(CGroupUserObj* handle, qirra::wk::NumberRule rule,
                              std::int32_t number) {
  return qirra::wk::ListedGrant(handle, rule, number);
}

GroupList ListTopLevelGroups(CGroupUserObj* handle) {
  GroupInfo* list = nullptr;
  int count = _wkGetOneGroupSubGroups(handle, 0, kFunctionTreeGroupType, &list, 1);
  return AsList(list, count);
}

NewCode GenerateChildCode(CGroupUserObj* handle, const char* parentCode,
                          char (&out)[kGeneratedCodeSize]) {
  std::memset(out, 0, sizeof out);
  int result = _wkGenerateMaxCode(handle, parentCode, out, kGeneratedCodeSize);
  // The buffer is judged before `result`: a written code counts as made even beside WK_CODE_STALE.
  if (out[0] != '\0') return NewCode::kMade;
  return result == WK_CODE_STALE ? NewCode::kLookAgain : NewCode::kFailed;
}

bool FindGroupByWorkflowId(CGroupUserObj* handle, const char* key, GroupInfo& record) {
  return _wkGetGroupInfo(handle, WK_BY_WORKFLOWID, key, 0, &record) > 0;
}

bool AddGroup(CGroupUserObj* handle, const GroupInfo& record) {
  return _wkAddGroupInfo(handle, &record) > 0;
}

bool UpdateGroupByCode(CGroupUserObj* handle, const char* code, const GroupInfo& record) {
  return _wkUpdateGroupInfo(handle, WK_BY_CODE, code, 0, &record) > 0;
}

}  // namespace zandrik
