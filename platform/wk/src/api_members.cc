// Administration: memberships of users in groups.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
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
    // The answer of `use` becomes the answer of the whole call, so a 0 from it looks to the caller
    // the same as an unknown code or no connection.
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
    // Both must hold: the call succeeded and it set `removed`. A removal that succeeds without
    // setting the flag answers 0, as a failure does.
    return wk::RemoveMembership(connection, userId, group, &removed) && removed ? 1 : 0;
  });
}

int _wkGetGroupUsers(CGroupUserObj* handle, const char* code, AFX_LONG** users) {
  if (users != nullptr) *users = nullptr;
  if (handle == nullptr) return 0;
  // _wkGetMemberCounts fills this same vector, so the ids from an earlier call of either are
  // dropped here, even when the lookup below then fails.
  handle->users.clear();
  return OnGroupOfCode(handle, code, [&](qirra::db::Connection& connection, std::int64_t group) {
    if (!wk::ListMembers(connection, group, &handle->users)) return 0;
    return wk::Publish(handle->users, users);
  });
}

namespace {

// The changes as pairs of ids, in runs of one kind, resolved on `connection`; false for a user
// id not above 0 or a code that names no group.
struct Run {
  bool grant = false;
  std::size_t begin = 0;  // the index of its first change
  // The pairs stand in the order of the changes they come from: pairs[k] is the change at index
  // begin + k.
  std::vector<wk::MembershipPair> pairs;
};

// Walks the changes once, in order, and opens a new run wherever the kind flips: grant flags 1, 1,
// 0, 1 give runs that begin at 0, 2 and 3 with 2, 1 and 1 pairs. Runs are not merged across a
// flip, so a grant and a later revocation of the same membership keep their order. On false,
// `runs` may hold a part of the changes and must not be applied.
bool ResolveRuns(qirra::db::Connection& connection, const WkMembershipChange* changes, int count,
                 std::vector<Run>* runs) {
  // Ids already found, by code, so a code that many changes name is looked up once in a call.
  std::unordered_map<std::string, std::int64_t> groups;
  for (int i = 0; i < count; ++i) {
    const WkMembershipChange& change = changes[i];
    if (change.userId <= 0) return false;
    std::string code(wk::TextOrEmpty(change.code));
    auto found = groups.find(code);
    if (found == groups.end()) {
      std::optional<wk::StoredGroup> group = wk::FindGroup(connection, WK_BY_CODE, code);
      if (!group) return false;
      found = groups.emplace(std::move(code), group->id).first;
    }
    bool grant = change.grant != 0;
    if (runs->empty() || runs->back().grant != grant)
      runs->push_back(Run{grant, static_cast<std::size_t>(i), {}});
    runs->back().pairs.push_back({change.userId, found->second});
  }
  return true;
}

}  // namespace

// Applies all the changes or none. WK_DRY_RUN takes the same path, writes included, and differs in
// ending with a rollback, so its outcomes come from the real statements. A count of 0 is accepted,
// even with null `changes`, and goes through an empty transaction.
int _wkApplyMembershipChanges(CGroupUserObj* handle, const WkMembershipChange* changes, int count,
                              int mode, int* changed) {
  if (handle == nullptr || count < 0 || (count > 0 && changes == nullptr)) return 0;
  if (mode != WK_APPLY && mode != WK_DRY_RUN) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    // The transaction starts before the codes are resolved, so the lookups and the writes that use
    // their ids belong to one transaction.
    if (!lease || lease->Begin(true) != qirra::db::Status::kOk) return 0;
    qirra::db::Connection& connection = *lease.get();
    std::vector<Run> runs;
    std::vector<int> outcomes(static_cast<std::size_t>(count));
    bool applied = ResolveRuns(connection, changes, count, &runs);
    for (std::size_t i = 0; applied && i < runs.size(); ++i) {
      // Each run writes its outcomes from its own first index on, so outcomes[i] belongs to
      // changes[i] however the changes were split.
      applied = wk::ChangeMemberships(connection, runs[i].grant, runs[i].pairs,
                                      outcomes.data() + runs[i].begin);
    }
    // A dry run whose rollback fails counts as a failure too, just as a failed commit does.
    bool ended = applied && (mode == WK_APPLY ? connection.Commit() : connection.Rollback()) ==
                                qirra::db::Status::kOk;
    if (!ended) {
      connection.Rollback();
      return 0;
    }
    // Copied after the transaction has ended well, so a failed call leaves the caller's array
    // untouched. The array needs room for `count` values.
    if (changed != nullptr) std::copy(outcomes.begin(), outcomes.end(), changed);
    return 1;
  });
}

int _wkGetMemberCounts(CGroupUserObj* handle, int groupType, AFX_LONG** users, int** counts) {
  if (users != nullptr) *users = nullptr;
  if (counts != nullptr) *counts = nullptr;
  if (handle == nullptr) return 0;
  handle->users.clear();
  handle->counts.clear();
  return qirra::AnswerOrFailure(0, [&] {
    qirra::db::Lease lease = handle->Borrow();
    if (!lease || !wk::CountMemberships(*lease.get(), groupType, &handle->users, &handle->counts))
      return 0;
    // The one number returned, that of the users, serves both lists, so CountMemberships must fill
    // the two vectors to the same length. Nothing is published before it succeeds, so a failure
    // leaves both pointers null.
    wk::Publish(handle->counts, counts);
    return wk::Publish(handle->users, users);
  });
}
