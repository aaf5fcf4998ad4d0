#include "bindings/directory_calls.h"

#include <cstring>

namespace zandrik {

namespace {

GroupList AsList(const GroupInfo* records, int count) {
  if (count <= 0 || records == nullptr) return {};
  return GroupList(records, static_cast<std::size_t>(count));
}

}  // namespace

GroupList ListUserGroups(CGroupUserObj* handle, AFX_LONG userId) {
  GroupInfo* list = nullptr;
  int count = _wkGetOneUserGroups(handle, userId, kFunctionTreeGroupType, &list, 1);
  return AsList(list, count);
}

GroupList ListTopLevelGroups(CGroupUserObj* handle) {
  GroupInfo* list = nullptr;
  int count = _wkGetOneGroupSubGroups(handle, 0, kFunctionTreeGroupType, &list, 1);
  return AsList(list, count);
}

void GenerateChildCode(CGroupUserObj* handle, const char* parentCode,
                       char (&out)[kGeneratedCodeSize]) {
  std::memset(out, 0, sizeof out);
  _wkGenerateMaxCode(handle, parentCode, out, kGeneratedCodeSize);
}

bool FindGroupByWorkflowId(CGroupUserObj* handle, const char* key, GroupInfo& record) {
  return _wkGetGroupInfo(handle, WK_BY_WORKFLOWID, key, 0, &record) > 0;
}

void AddGroup(CGroupUserObj* handle, const GroupInfo& record) { _wkAddGroupInfo(handle, &record); }

void UpdateGroupByCode(CGroupUserObj* handle, const char* code, const GroupInfo& record) {
  _wkUpdateGroupInfo(handle, WK_BY_CODE, code, 0, &record);
}

}  // namespace zandrik
