// A question that this directory answers beside its list calls: whether the list of a user's
// groups that a handle's last call handed out holds a group that grants a given number, told
// from what the directory keeps of the list (the numbers its groups grant, worked out once by
// the caller's rule) rather than by reading the list's records again. A caller that has not
// written into the list gets the answer that reading it would give.
#pragma once

#include <cstdint>

#include "qirra/types.h"
#include "qirra/wk.h"

namespace qirra::wk {

// The number that a group grants: one rule, the caller's, passed by the same function every
// time.
using NumberRule = std::int32_t (*)(const GroupInfo& group) noexcept;

enum class Listed { kUnknown, kGrants, kGrantsNot };

// kUnknown when the handle's last call was not a _wkGetOneUserGroups that handed out a list
// the directory keeps (a memo off, a list not kept, a null handle); the caller then reads the
// list.
QIRRA_WK_API Listed ListedGrant(const CGroupUserObj* handle, NumberRule rule,
                                std::int32_t number) noexcept;

}  // namespace qirra::wk
