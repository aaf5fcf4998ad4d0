// The group and user directory: groups (GroupInfo records), users' memberships, and codes.
//
// Contract for every operation:
// - A handle (`CGroupUserObj*`) comes from _wkCreateGroupUserObj and is released by
//   _wkDeleteGroupUserObj, which does nothing for null. A handle works once
//   _wkSetGroupUserDsnLogPsw has bound it to a data source; before that, and for a null
//   handle, every operation fails (counts 0, results 0, outputs left empty).
// - A handle must not be used by two threads at once; different handles are independent.
// - Texts are NUL-terminated code page 936 bytes; a null text reads as "". Keys and codes
//   are compared byte for byte.
// - Lists (`GroupInfo**`, `AFX_LONG**`) are owned by the handle and stay valid until the
//   handle's next call; the caller never frees them. A list call sets the pointer to null
//   when it returns 0.
// - A generated code is the parent code followed by a six-digit sequence number; it is never
//   handed out twice for one data source, even by two processes at once, and is at most 40
//   bytes long. When no code fits, generation fails and the output stays empty.
// - Nothing throws for a database failure, nothing is logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qirra/types.h"

#pragma pack(push, 1)
// A group, as it travels between the directory and its callers: 442 bytes, no gaps,
// little-endian integers, NUL-terminated texts.
struct GroupInfo {
  char reservedHead[4];
  char name[65];
  char code[41];
  char workflowId[41];
  char address[21];
  char extraText1[129];
  char extraText2[129];
  std::int16_t level;
  std::int16_t groupType;
  char reservedTail[8];
};
#pragma pack(pop)

static_assert(sizeof(GroupInfo) == 442);
static_assert(offsetof(GroupInfo, reservedHead) == 0);
static_assert(offsetof(GroupInfo, name) == 4);
static_assert(offsetof(GroupInfo, code) == 69);
static_assert(offsetof(GroupInfo, workflowId) == 110);
static_assert(offsetof(GroupInfo, address) == 151);
static_assert(offsetof(GroupInfo, extraText1) == 172);
static_assert(offsetof(GroupInfo, extraText2) == 301);
static_assert(offsetof(GroupInfo, level) == 430);
static_assert(offsetof(GroupInfo, groupType) == 432);
static_assert(offsetof(GroupInfo, reservedTail) == 434);

class CGroupUserObj;  // opaque directory handle

// Values of the `by` argument of _wkGetGroupInfo and _wkUpdateGroupInfo.
constexpr int WK_BY_CODE = 0;
constexpr int WK_BY_NAME = 1;
constexpr int WK_BY_WORKFLOWID = 2;

QIRRA_WK_API CGroupUserObj* _wkCreateGroupUserObj();
// Binds the handle to the data source `dsn` with `login` and `password` (copied). 1 when the
// data source is known and answers.
QIRRA_WK_API int _wkSetGroupUserDsnLogPsw(CGroupUserObj* handle, const char* dsn, const char* login,
                                          const char* password);
QIRRA_WK_API void _wkDeleteGroupUserObj(CGroupUserObj* handle);

// The top-level groups of `groupType` (those whose code was generated under the parent code
// that is the type's number, e.g. "3"), ordered by code. `parent` 0 means the top level;
// `mode` is accepted and not otherwise used. Returns the count.
QIRRA_WK_API int _wkGetOneGroupSubGroups(CGroupUserObj* handle, int parent, int groupType,
                                         GroupInfo** list, int mode);
// The groups of `groupType` of which `userId` is a member, ordered by code.
QIRRA_WK_API int _wkGetOneUserGroups(CGroupUserObj* handle, AFX_LONG userId, int groupType,
                                     GroupInfo** list, int mode);

// Writes a new code for a child of `parentCode` into `out` (`size` bytes, zeroed by the
// caller); leaves `out` empty on failure. Returns 1 on success, 0 on failure.
//
// Find-or-create is atomic: when the handle's previous call was a _wkGetGroupInfo by
// workflowId that found nothing, or a _wkGetOneGroupSubGroups of the top level and the code is
// for a top-level group, the code is drawn under the data source's write lock only while no
// group has that key, or the top level is still as listed; otherwise nothing is drawn and the
// result is WK_CODE_STALE: look again. The code is drawn in a transaction that the handle keeps
// open until its next call, so that the _wkAddGroupInfo of the code inserts the group in it
// (a process killed in between leaves no code used up); any other next call commits it.
QIRRA_WK_API int _wkGenerateMaxCode(CGroupUserObj* handle, const char* parentCode, char* out,
                                    int size);
constexpr int WK_CODE_STALE = -1;

// Looks a group up by `key` (WK_BY_CODE, WK_BY_NAME or WK_BY_WORKFLOWID); the first stored
// group in creation order wins. Above 0 when found, with `record` filled; 0 otherwise
// (`record` unchanged). `mode` is accepted and not otherwise used.
QIRRA_WK_API int _wkGetGroupInfo(CGroupUserObj* handle, int by, const char* key, int mode,
                                 GroupInfo* record);
// Stores a new group as `record` describes it; its code must be new. 1 on success.
QIRRA_WK_API int _wkAddGroupInfo(CGroupUserObj* handle, const GroupInfo* record);
// The stored group whose code (by = WK_BY_CODE) equals `key` takes the record's content
// (its code included). 1 when a group was changed or already held that content.
QIRRA_WK_API int _wkUpdateGroupInfo(CGroupUserObj* handle, int by, const char* key, int mode,
                                    const GroupInfo* record);

// Administration (the CLI's, never the library's).
// Creates the directory's tables where they are missing. 1 on success.
QIRRA_WK_API int _wkCreateSchema(CGroupUserObj* handle);
// Makes `userId` (above 0) a member of the group with `code`; 1 on success or when already a
// member, 0 for an unknown code or a bad user id.
QIRRA_WK_API int _wkAddUserToGroup(CGroupUserObj* handle, AFX_LONG userId, const char* code);
// Ends a membership; 1 when one was removed.
QIRRA_WK_API int _wkRemoveUserFromGroup(CGroupUserObj* handle, AFX_LONG userId, const char* code);
// The members of the group with `code`, ascending.
QIRRA_WK_API int _wkGetGroupUsers(CGroupUserObj* handle, const char* code, AFX_LONG** users);

// One change of a batch: `userId` (above 0) made a member of the group with `code` (grant 1),
// or its membership ended (grant 0).
struct WkMembershipChange {
  AFX_LONG userId;
  const char* code;
  int grant;
};
// Values of the `mode` argument of _wkApplyMembershipChanges.
constexpr int WK_APPLY = 0;
constexpr int WK_DRY_RUN = 1;  // everything is done, then rolled back: the outcomes, no write
// Applies `count` changes in order, in one write transaction, so that every reader sees all of
// them or none; the same membership may be named more than once. `changed` (null, or `count`
// entries) receives 1 for each change that made or ended a membership, 0 for one that found it
// so already (held, or not held). Returns 1 when every change was applied and committed (or,
// under WK_DRY_RUN, rolled back), 0 when nothing was written: a user id not above 0, a code that
// names no group, a failure of the data source.
QIRRA_WK_API int _wkApplyMembershipChanges(CGroupUserObj* handle, const WkMembershipChange* changes,
                                           int count, int mode, int* changed);
// The users who are members of at least one group of `groupType`, ascending, and in `counts`
// (the same length, owned by the handle like the list) how many such groups each is in.
QIRRA_WK_API int _wkGetMemberCounts(CGroupUserObj* handle, int groupType, AFX_LONG** users,
                                    int** counts);
// Every group whose code begins with `code` and is longer (its whole subtree), ordered by
// code; "" lists every group.
QIRRA_WK_API int _wkGetGroupsBelow(CGroupUserObj* handle, const char* code, GroupInfo** list);

// Debugging: directory handles made and not yet deleted, in this process.
QIRRA_WK_API int _wkLiveHandleCount();
