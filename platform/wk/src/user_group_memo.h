// What a thread keeps of the user-group lists that it read: the lists of several users, each
// read on one connection under one commit mark (db::MarkedRead), given again while that
// connection's database still has the mark. A list read under the directory's change stamp
// (change_stamp.h) is also given, and kept under the new mark, once the database has moved to
// a mark under which the stamp still stands: a commit to other tables ends nothing. With each
// list go the ids of its groups, so that after changes that left every group's record as it was
// the list can be made anew from the groups' ids (group_store.cc) rather than read whole. A user's
// groups are listed at every one-shot check and at every binding of a cache object, and a thread
// often serves several users in turn.
//
// Bounded by memory, not by a count: the records kept (each held once, however many lists hold
// it), with what each list costs to hold, stay within the budget (kThreadBudgetBytes for a
// thread's own memo). A list that would pass it
// pushes out the lists used longest ago, down to half the budget (so that pushing out is rare
// work); a list larger than the whole budget is not kept.
// A list of a database that has moved on is never given; it is replaced when its key is read
// again, or pushed out. Internal to qirra_wk; used by one thread.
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

  // The list kept for `userId` and `groupType` on the connection `serial` under `mark`, or
  // null. `*lastSize` (when given) is set to the size of
  // the list kept for the key under any mark, 0 when there is none: what a new read will find.
  Kept Find(std::uint64_t serial, const db::CommitMark& mark, std::int64_t userId, int groupType,
            std::size_t* lastSize = nullptr);
  // The list kept for the key under the change stamp `stamp`, whatever mark it was read under,
  // or null; from now on it is kept under `mark`. The caller read `stamp` under `mark`.
  Kept FindStamped(std::uint64_t serial, const db::CommitMark& mark, const ChangeStamp& stamp,
                   std::int64_t userId, int groupType);
  // The change stamp of the list kept for the key, whatever mark it was read under; none when
  // no list is kept or it was not read under a stamp. `*size` is set to the list's size, 0
  // when there is none.
  std::optional<ChangeStamp> StampOf(std::uint64_t serial, std::int64_t userId, int groupType,
                                     std::size_t* size) const;
  // The list kept for the key under a stamp with `stamp`'s records' stamp and schema version
  // (its groups' records are still what the database holds; which groups it holds may have
  // changed),
  // with the id of each record's group; null when there is none or its ids were not kept.
  struct SameGroups {
    Kept list;             // its ids one for each record
    std::int64_t updates;  // the update log's position when the list was read
  };
  std::optional<SameGroups> FindSameGroups(std::uint64_t serial, const ChangeStamp& stamp,
                                           std::int64_t userId, int groupType) const;
  // Keeps `records` as read under `mark` and `stamp` (none: the stamp did not vouch), with
  // their groups' ids when `ids` has one for each record; replaces what was kept for the same
  // key. Gives the list kept, null when it is larger than the whole budget.
  Kept Keep(std::uint64_t serial, const db::CommitMark& mark,
            const std::optional<ChangeStamp>& stamp, std::int64_t userId, int groupType,
            const std::vector<GroupInfo>& records, const std::vector<std::int64_t>& ids = {});
  void Clear();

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
  struct List {
    db::CommitMark mark;
    std::optional<ChangeStamp> stamp;
    std::uint64_t lastUse;
    Kept list;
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
