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

namespace {

// `use(connection, group id)` for the group of `code`, on a connection of the handle; 0 when
// the handle gets no connection, no group has the code, or anything throws.
template <class Use>
int OnGroupOfCode(CGroupUserObj* handle, const char* code, Use use) {
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    if (!lease) return 0;
    std::optional<wk::StoredGroup> group =
        wk::FindGroup(*lease.get(), WK_BY_CODE, wk::TextOrEmpty(code));
    return group ? use(*lease.get(), group->id) : 0;
  });
}

}  // namespace

int _wkAddUserToGroup(CGroupUserObj* handle, AFX_LONG userId, const char* code) {
  if (handle == nullptr || userId <= 0) return 0;
  return OnGroupOfCode(handle, code, [&](qirra::db::Connection& connection, std::int64_t group) {
    return wk::AddMembership(connection, userId, group) ? 1 : 0;
  });
}

int _wkRemoveUserFromGroup(CGroupUserObj* handle, AFX_LONG userId, const char* code) {
  if (handle == nullptr || userId <= 0) return 0;
  return OnGroupOfCode(handle, code, [&](qirra::db::Connection& connection, std::int64_t group) {
    bool removed = false;
    return wk::RemoveMembership(connection, userId, group, &removed) && removed ? 1 : 0;
  });
}

int _wkGetGroupUsers(CGroupUserObj* handle, const char* code, AFX_LONG** users) {
  if (users != nullptr) *users = nullptr;
  if (handle == nullptr) return 0;
  handle->users.clear();
  return OnGroupOfCode(handle, code, [&](qirra::db::Connection& connection, std::int64_t group) {
    if (!wk::ListMembers(connection, group, &handle->users)) return 0;
    return wk::Publish(handle->users, users);
  });
}
