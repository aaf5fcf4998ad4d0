// The group directory library, answering from the script.
#include <cstring>

#include "qirra/wk.h"
#include "qirra/wk_grants.h"
#include "recorder.h"

using zandrik::fakes::Arg;
using zandrik::fakes::Recorder;
using zandrik::fakes::Summary;

// Answers the group directory calls in tests without a database. The _wk functions log their
// arguments with the recorder and then take their result from its script. Creating a handle gives
// it a name, which the later calls log and which deletion reports as released. The listing calls
// copy the scripted groups into the handle and return a pointer into that copy, so a list holds
// only until the next non-empty listing on the same handle.
class CGroupUserObj {
 public:
  std::string name;
  std::vector<GroupInfo> list;  // the last list handed out, owned by the handle
};

namespace {

Recorder& Rec() { return Recorder::Instance(); }

std::string Name(const CGroupUserObj* handle) { return handle == nullptr ? "null" : handle->name; }

// Tells apart a missing out-parameter, one that holds null and one that still holds an old
// pointer. It has to run before HandOut, which overwrites that pointer.
std::string ListArg(GroupInfo** list) {
  if (list == nullptr) return "null";
  return *list == nullptr ? "list=null" : "list=set";
}

// Returns the number of groups and points *list at the first one: three scripted groups give 3 and
// an array of three. No handle or no groups gives 0 and a null list.
int HandOut(CGroupUserObj* handle, const std::vector<GroupInfo>& groups, GroupInfo** list) {
  if (list == nullptr) return 0;
  *list = nullptr;
  if (handle == nullptr || groups.empty()) return 0;
  // The copy comes before the pointer is taken, because the caller may pass a temporary vector
  // that is gone after the call.
  handle->list = groups;
  *list = handle->list.data();
  return static_cast<int>(groups.size());
}

}  // namespace

CGroupUserObj* _wkCreateGroupUserObj() {
  if (Rec().script().createReturnsNull) {
    Rec().Record("_wkCreateGroupUserObj", {}, "null");
    return nullptr;
  }
  auto handle = std::make_unique<CGroupUserObj>();
  handle->name = Rec().MakeHandleName("dir");
  // The recorder becomes the owner, and the local pointer is empty from here on, so the name is
  // read through the returned one.
  CGroupUserObj* made = Rec().Keep(std::move(handle));
  Rec().Record("_wkCreateGroupUserObj", {}, made->name);
  return made;
}

int _wkSetGroupUserDsnLogPsw(CGroupUserObj* handle, const char* dsn, const char* login,
                             const char* password) {
  Rec().Record("_wkSetGroupUserDsnLogPsw", {Name(handle), Arg(dsn), Arg(login), Arg(password)});
  return handle != nullptr ? Rec().script().bindResult : 0;
}

void _wkDeleteGroupUserObj(CGroupUserObj* handle) {
  Rec().Record("_wkDeleteGroupUserObj", {Name(handle)});
  // Only the name is reported as released; nothing is deleted here.
  if (handle != nullptr) Rec().Release(handle->name);
}

int _wkGetOneGroupSubGroups(CGroupUserObj* handle, int parent, int groupType, GroupInfo** list,
                            int mode) {
  Rec().Record("_wkGetOneGroupSubGroups",
               {Name(handle), Arg(parent), Arg(groupType), ListArg(list), Arg(mode)});
  // The parent and the type are logged but do not filter: each call gets the same scripted groups.
  return HandOut(handle, Rec().script().topLevelGroups, list);
}

int _wkGetOneUserGroups(CGroupUserObj* handle, AFX_LONG userId, int groupType, GroupInfo** list,
                        int mode) {
  Rec().Record("_wkGetOneUserGroups",
               {Name(handle), Arg(userId), Arg(groupType), ListArg(list), Arg(mode)});
  const auto& groups = Rec().script().userGroups;
  auto it = groups.find(userId);
  // A user whom the script does not list has no groups, which gives 0 and not an error.
  return HandOut(handle, it != groups.end() ? it->second : std::vector<GroupInfo>{}, list);
}

// A directory that keeps nothing of its lists: the library reads them. Not one of the calls
// that the tests follow.
qirra::wk::Listed qirra::wk::ListedGrant(const CGroupUserObj*, NumberRule, std::int32_t) noexcept {
  return Listed::kUnknown;
}

int _wkGenerateMaxCode(CGroupUserObj* handle, const char* parentCode, char* out, int size) {
  // Records whether the caller cleared the whole buffer. The loop stops at the first byte that is
  // not 0, and must run before the code is copied in.
  bool zeroed = out != nullptr && size > 0;
  for (int i = 0; zeroed && i < size; ++i) zeroed = out[i] == 0;
  Rec().Record("_wkGenerateMaxCode",
               {Name(handle), Arg(parentCode), zeroed ? "zeroed" : "not zeroed", Arg(size)});
  auto& codes = Rec().script().generatedCodes;
  if (handle == nullptr || out == nullptr || size <= 0 || codes.empty()) return 0;
  std::string code = codes.front();
  // Each answer is used up, including the stale one below, so a script can hold a stale answer
  // followed by a good code to test a retry.
  codes.pop_front();
  if (code == Rec().script().kLookAgain) return WK_CODE_STALE;
  // At most size - 1 characters are copied. With a size of 8 and a code of 10 characters, 7 are
  // written and the last byte stays as the caller left it.
  std::strncpy(out, code.c_str(), static_cast<std::size_t>(size - 1));
  return 1;
}

int _wkGetGroupInfo(CGroupUserObj* handle, int by, const char* key, int mode, GroupInfo* record) {
  Rec().Record("_wkGetGroupInfo", {Name(handle), Arg(by), Arg(key), Arg(mode)});
  const auto& groups = Rec().script().groupsByWorkflowId;
  auto it = groups.find(Arg(key));
  // Records can be found by workflow ID only; any other way of asking gives 0.
  if (handle == nullptr || record == nullptr || by != WK_BY_WORKFLOWID || it == groups.end())
    return 0;
  *record = it->second;
  return 1;
}

int _wkAddGroupInfo(CGroupUserObj* handle, const GroupInfo* record) {
  Rec().Record("_wkAddGroupInfo", {Name(handle), record ? Summary(*record) : "null"});
  // A scripted failure is chosen by the code of the record, and the refused record is not kept.
  if (record == nullptr || Rec().script().failingAdds.count(record->code) > 0) return 0;
  Rec().KeepRecord(*record);
  return handle != nullptr ? 1 : 0;
}

int _wkUpdateGroupInfo(CGroupUserObj* handle, int by, const char* key, int mode,
                       const GroupInfo* record) {
  Rec().Record("_wkUpdateGroupInfo",
               {Name(handle), Arg(by), Arg(key), Arg(mode), record ? Summary(*record) : "null"});
  // Here the failure is chosen by the key that was asked for, not by the code in the record.
  if (record == nullptr || Rec().script().failingUpdates.count(Arg(key)) > 0) return 0;
  Rec().KeepRecord(*record);
  return handle != nullptr ? 1 : 0;
}
