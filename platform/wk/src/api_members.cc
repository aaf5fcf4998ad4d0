// Administration: memberships of users in groups.
#include <optional>
#include <string>
#include <vector>

#include "group_store.h"
#include "handle.h"
#include "list_output.h"
#include "qirra/no_throw.h"
#include "qirra/wk.h"
#include "text_arg.h"

namespace wk = qirra::wk;

// The code is first resolved to the group's id, since memberships are kept by id. An unknown code
// gives 0 and writes nothing.
int _wkAddUserToGroup(CGroupUserObj* handle, AFX_LONG userId, const char* code) {
  if (handle == nullptr || userId <= 0) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    if (!lease) return 0;
    std::optional<wk::StoredGroup> group =
        wk::FindGroup(*lease.get(), WK_BY_CODE, wk::TextOrEmpty(code));
    return group && wk::AddMembership(*lease.get(), userId, group->id) ? 1 : 0;
  });
}

int _wkRemoveUserFromGroup(CGroupUserObj* handle, AFX_LONG userId, const char* code) {
  if (handle == nullptr || userId <= 0) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    if (!lease) return 0;
    std::optional<wk::StoredGroup> group =
        wk::FindGroup(*lease.get(), WK_BY_CODE, wk::TextOrEmpty(code));
    bool removed = false;
    // Success takes three things: the group exists, the call succeeds, and it reports through
    // `removed` that a membership went away. Removing a user who was not a member thus gives 0, as
    // a failure does.
    return group && wk::RemoveMembership(*lease.get(), userId, group->id, &removed) && removed ? 1
                                                                                               : 0;
  });
}

int _wkGetGroupUsers(CGroupUserObj* handle, const char* code, AFX_LONG** users) {
  if (users != nullptr) *users = nullptr;
  if (handle == nullptr) return 0;
  // Cleared before anything can fail, so that ids from an earlier call don't stay in the handle
  // when this one returns 0. The new ids are gathered in this same vector and published from it.
  handle->users.clear();
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    if (!lease) return 0;
    std::optional<wk::StoredGroup> group =
        wk::FindGroup(*lease.get(), WK_BY_CODE, wk::TextOrEmpty(code));
    if (!group || !wk::ListMembers(*lease.get(), group->id, &handle->users)) return 0;
    return wk::Publish(handle->users, users);
  });
}
