// Typed calls to the group directory library on a directory handle, owned (DirectoryHandle)
// or borrowed from a caller. `handle` may be null: the directory then does nothing, lists
// nothing and finds nothing.
//
// Group lists belong to the handle: a GroupList stays valid until the next call on the same
// handle and is never freed by the caller. A count of 0 or less is an empty list, whatever
// the directory's list pointer holds.
//
// All calls list and write groups of the function tree's group type. Texts are
// NUL-terminated code page 936 bytes; results other than those returned here are not used.
#pragma once

#include <span>

#include "qirra/types.h"
#include "qirra/wk.h"
#include "qirra/wk_grants.h"

namespace zandrik {

using GroupList = std::span<const GroupInfo>;

// The group type of every node of the function tree.
inline constexpr int kFunctionTreeGroupType = 3;
// Size of the buffer that receives a generated code, zeroed by the caller.
inline constexpr int kGeneratedCodeSize = 80;

// The function tree groups of which `userId` is a member.
GroupList ListUserGroups(CGroupUserObj* handle, AFX_LONG userId);

// Whether the list that the handle's last ListUserGroups handed out holds a group whose number
// by `rule` is `number`, as the directory knows without the list being read; kUnknown when it
// does not know (the caller reads the list).
qirra::wk::Listed ListedGrant(CGroupUserObj* handle, qirra::wk::NumberRule rule,
                              std::int32_t number);

// The top-level function tree groups (where the root node is found).
GroupList ListTopLevelGroups(CGroupUserObj* handle);

// Zeroes `out`, then has the directory write a new code for a child of `parentCode` into it;
// `out` stays empty when no code can be made. kLookAgain: the directory made no code because
// what the handle's last lookup missed exists now (another writer made it); the caller looks
// again instead of making it twice.
enum class NewCode { kMade, kFailed, kLookAgain };
NewCode GenerateChildCode(CGroupUserObj* handle, const char* parentCode,
                          char (&out)[kGeneratedCodeSize]);

// The stored group whose workflowId equals `key`, into `record`; false when there is none.
bool FindGroupByWorkflowId(CGroupUserObj* handle, const char* key, GroupInfo& record);

// Stores a new group; false when the directory did not store it.
bool AddGroup(CGroupUserObj* handle, const GroupInfo& record);

// The stored group whose code is `code` takes the record's content; false when it did not.
bool UpdateGroupByCode(CGroupUserObj* handle, const char* code, const GroupInfo& record);

}  // namespace zandrik
