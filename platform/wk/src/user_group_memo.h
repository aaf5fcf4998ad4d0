// What a thread keeps of the user-group lists that it read: the lists of several users, each
// with what it was read under (the connection's commit mark, db::MarkedRead, and the
// directory's change stamp, change_stamp.h) and the ids of its groups. The memo only holds
// them; whether a list is still what the tables hold, and what is to be read again when it is
// not, is judged in one place (group_store.cc). A user's groups are listed at every one-shot
// check and at every binding of a cache object, and a thread often serves several users in
// turn.
//
// Bounded by memory, not by a count: the records kept (each held once, however many lists hold
// it), with what each list costs to hold, stay within the budget (kThreadBudgetBytes for a
// thread's own memo). A list that would pass it pushes out the lists used longest ago, down to
// half the budget (so that pushing out is rare work); a list larger than the whole budget is
// not kept. Internal to qirra_wk; used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "change_stamp.h"
#include "qirra/db.h"
#include "qirra/wk.h"
#include "user_group_list.h"

namespace qirra::wk {

class UserGroupMemo {
 public:
  // 32 MiB (33,554,432 bytes). A list of 200 groups takes 5.8 KB of its own and 538 bytes for
  // each record that no other list holds: some 290 users of 200 groups each when no two share
  // a group, 1,900 when each group is held by ten users (1,000 users in 20,000 groups: 16.6 MB),
  // 7 users of 10,000 groups (4.5 MB each, as lent pages).
  static constexpr std::size_t kThreadBudgetBytes = std::size_t{32} << 20;

  explicit UserGroupMemo(std::size_t budgetBytes) : budget_(budgetBytes) {}

  // What the memo gives: a list that nothing changes, shared with the handles that hand it
  // out, valid for as long as one holds it.
  using Kept = std::shared_ptr<const UserGroupList>;

  // What is kept for a key: the list and what it was read under, the commit mark and (none
  // when it did not vouch) the directory's change stamp. Which of them still vouches is for
  // the caller to judge (group_store.cc).
  struct Entry {
    Kept list;
    db::CommitMark mark;
    std::optional<ChangeStamp> stamp;
  };
  // The entry kept for `userId` and `groupType` on the connection `serial`, whatever it was
  // read under; null when there is none. Valid until the memo keeps or drops a list.
  Entry* Find(std::uint64_t serial, std::int64_t userId, int groupType);
  // `entry` (which Find gave) is what the database holds under `mark`: from now on it is kept
  // under it, and counts as used now.
  void Vouch(Entry* entry, const db::CommitMark& mark);
  // Keeps `records` as read under `mark` and `stamp` (none: the stamp did not vouch), with
  // their groups' ids when `ids` has one for each record; replaces what was kept for the same
  // key. Gives the list kept, null when it is larger than the whole budget.
  Kept Keep(std::uint64_t serial, const db::CommitMark& mark,
            const std::optional<ChangeStamp>& stamp, std::int64_t userId, int groupType,
            const std::vector<GroupInfo>& records, const std::vector<std::int64_t>& ids = {});

  // The bytes held, as counted against the budget.
  std::size_t bytes() const { return bytes_ + pool_.bytes(); }

  // The calling thread's memo.
  static UserGroupMemo& ForThisThread();

 private:
  struct Key {
    std::uint64_t serial;
    std::int64_t userId;
    int groupType;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  struct List : Entry {
    std::uint64_t lastUse;
    std::size_t cost;  // as counted in bytes_ (the records in pool_ not)
  };
  using Lists = std::unordered_map<Key, List, KeyHash>;
  static std::size_t Cost(const UserGroupList& list) {
    // The map's node and bucket and the list's own object besides what the list holds.
    return sizeof(Lists::value_type) + 4 * sizeof(void*) + sizeof(UserGroupList) + list.bytes();
  }
  void Drop(Lists::iterator it);
  // Drops the lists used longest ago but `spared` until what is kept fits in half the budget.
  void PushOutOldest(const Key& spared);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
  UserGroupList::RecordPool pool_;  // the records of the lists kept (but those of lent pages)
  Lists lists_;
};

}  // namespace qirra::wk
