// The function numbers that a user's groups grant: each group's workflowId read by its
// decimal value, the one rule by which the one-shot check and the cache object read a list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bindings/directory_calls.h"
#include "model/decimal_value.h"
#include "model/group_fields.h"
#include "qirra/read_soon.h"

namespace zandrik {

// The function number that `group` grants.
inline std::int32_t GrantedNumber(const GroupInfo& group) noexcept {
  return DecimalValue(ReadField(group.workflowId));
}

// Calls visit(group, number) for each group of `groups` in list order, with the number it
// grants, until visit returns true; true when it did. The workflowId of a record some way
// ahead of the one visited is asked for (ReadSoon), so that a list larger than a core's cache
// is read without a wait at each record.
template <typename Visit>
bool VisitGrantedNumbers(GroupList groups, Visit&& visit) {
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i + kAhead < groups.size()) qirra::ReadSoon(groups[i + kAhead].workflowId);
    if (visit(groups[i], GrantedNumber(groups[i]))) return true;
  }
  return false;
}

// Whether `groups`, the list that `handle`'s last ListUserGroups handed out, holds a group that
// grants `wanted`: as the directory knows it from the numbers it keeps with the list, else by
// reading the list.
inline bool GrantsNumber(CGroupUserObj* handle, GroupList groups, std::int32_t wanted) {
  switch (ListedGrant(handle, &GrantedNumber, wanted)) {
    case qirra::wk::Listed::kGrants:
      return true;
    case qirra::wk::Listed::kGrantsNot:
      return false;
    case qirra::wk::Listed::kUnknown:
      break;
  }
  return VisitGrantedNumbers(
      groups, [&](const GroupInfo&, std::int32_t number) { return number == wanted; });
}

}  // namespace zandrik
