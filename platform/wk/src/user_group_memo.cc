/*
 * Keeps lists by connection, user and group type, and holds their memory within a budget. A caller
 * looks a list up with Find, then confirms it with Vouch or replaces it with Keep; Find alone does
 * not count as a use. Lists leave the map through Drop, which keeps bytes_ and the pool's counts
 * in step with it.
 */
#include "user_group_memo.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "qirra/thread_owned.h"

namespace qirra::wk {

std::size_t UserGroupMemo::KeyHash::operator()(const Key& key) const noexcept {
  std::size_t h = std::hash<std::uint64_t>{}(key.serial);
  h = h * 31 + std::hash<std::int64_t>{}(key.userId);
  return h * 31 + std::hash<int>{}(key.groupType);
}

UserGroupMemo::Entry* UserGroupMemo::Find(std::uint64_t serial, std::int64_t userId,
                                          int groupType) {
  auto it = lists_.find(Key{serial, userId, groupType});
  return it == lists_.end() ? nullptr : &it->second;
}

void UserGroupMemo::Vouch(Entry* entry, const db::CommitMark& mark) {
  // Valid only because Find points at the Entry part of a List in lists_.
  List* list = static_cast<List*>(entry);
  list->mark = mark;
  list->lastUse = ++clock_;
}

UserGroupMemo::Kept UserGroupMemo::Keep(std::uint64_t serial, const db::CommitMark& mark,
                                        const std::optional<ChangeStamp>& stamp,
                                        std::int64_t userId, int groupType,
                                        const std::vector<GroupInfo>& records,
                                        const std::vector<std::int64_t>& ids) {
  const Key key{serial, userId, groupType};
  auto it = lists_.find(key);
  if (it != lists_.end()) Drop(it);
  // Taken after the old list is dropped, so the growth measured below is what the new list alone
  // adds.
  const std::size_t pooled = pool_.bytes();
  Kept list = std::make_shared<const UserGroupList>(records, ids, &pool_);
  const std::size_t cost = Cost(*list);
  // Its own bytes and the records that only it holds.
  if (cost + (pool_.bytes() - pooled) > budget_) {
    // The list under this key is already gone by now, so a refused one leaves the key with nothing
    // kept.
    list->ReleaseFrom(pool_);
    return nullptr;
  }
  lists_.emplace(key, List{{list, mark, stamp}, ++clock_, cost});
  bytes_ += cost;
  if (bytes() > budget_) PushOutOldest(key);
  return list;
}

void UserGroupMemo::Drop(Lists::iterator it) {
  // Handles that still share the list keep its records alive; the pool merely stops counting them.
  it->second.list->ReleaseFrom(pool_);
  bytes_ -= it->second.cost;
  lists_.erase(it);
}

void UserGroupMemo::PushOutOldest(const Key& spared) {
  std::vector<std::pair<std::uint64_t, Key>> byUse;
  byUse.reserve(lists_.size());
  for (const auto& [key, list] : lists_)
    if (!(key == spared)) byUse.emplace_back(list.lastUse, key);
  std::sort(byUse.begin(), byUse.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : byUse) {
    // Asked anew after each drop, since a list whose records others share frees little more than
    // its own cost.
    if (bytes() <= budget_ / 2) break;
    Drop(lists_.find(entry.second));
  }
}

UserGroupMemo& UserGroupMemo::ForThisThread() {
  struct Owned {
    UserGroupMemo memo{kThreadBudgetBytes};
  };
  return ThreadOwned<Owned>().memo;
}

}  // namespace qirra::wk
