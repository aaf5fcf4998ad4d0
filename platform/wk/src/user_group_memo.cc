/*
 * Keeps lists of group records in a hash map keyed by connection serial, user and group type, and
 * counts their size by hand in bytes_. The lookups differ in what must still match: the commit
 * mark, the whole change stamp, or just the stamp's records and schema version. Keep stores or
 * replaces a list and makes room through PushOutOldest, which ranks lists by the lastUse that
 * Find, FindStamped and Keep take from one rising clock. Whatever adds, replaces or removes a list
 * must move bytes_ by its Cost.
 */
#include "user_group_memo.h"

#include <algorithm>
#include <utility>

#include "qirra/thread_owned.h"

namespace qirra::wk {

std::size_t UserGroupMemo::KeyHash::operator()(const Key& key) const noexcept {
  std::size_t h = std::hash<std::uint64_t>{}(key.serial);
  h = h * 31 + std::hash<std::int64_t>{}(key.userId);
  return h * 31 + std::hash<int>{}(key.groupType);
}

const std::vector<GroupInfo>* UserGroupMemo::Find(std::uint64_t serial, const db::CommitMark& mark,
                                                  std::int64_t userId, int groupType,
                                                  std::size_t* lastSize) {
  auto it = lists_.find(Key{serial, userId, groupType});
  // Set before the mark is compared, so a miss on a list of another mark still reports its size.
  if (lastSize != nullptr) *lastSize = it == lists_.end() ? 0 : it->second.records.size();
  // A list read under another mark: its database has committed since.
  if (it == lists_.end() || !(it->second.mark == mark)) return nullptr;
  it->second.lastUse = ++clock_;
  return &it->second.records;
}

const std::vector<GroupInfo>* UserGroupMemo::FindStamped(std::uint64_t serial,
                                                         const db::CommitMark& mark,
                                                         const ChangeStamp& stamp,
                                                         std::int64_t userId, int groupType) {
  auto it = lists_.find(Key{serial, userId, groupType});
  // An empty optional differs from every stamp, so a list kept without one never matches.
  if (it == lists_.end() || it->second.stamp != stamp) return nullptr;
  // Lets the next Find under this mark succeed without a stamp.
  it->second.mark = mark;
  it->second.lastUse = ++clock_;
  return &it->second.records;
}

std::optional<ChangeStamp> UserGroupMemo::StampOf(std::uint64_t serial, std::int64_t userId,
                                                  int groupType, std::size_t* size) const {
  auto it = lists_.find(Key{serial, userId, groupType});
  *size = it == lists_.end() ? 0 : it->second.records.size();
  if (it == lists_.end()) return std::nullopt;
  return it->second.stamp;
}

std::optional<UserGroupMemo::Ided> UserGroupMemo::FindSameGroups(std::uint64_t serial,
                                                                 const ChangeStamp& stamp,
                                                                 std::int64_t userId,
                                                                 int groupType) const {
  auto it = lists_.find(Key{serial, userId, groupType});
  if (it == lists_.end() || !it->second.stamp) return std::nullopt;
  const List& list = it->second;
  // `updates` is not compared but handed back, as it may have moved on. The size check turns away
  // a list whose ids Keep cleared; an empty list passes, with 0 ids for 0 records.
  if (list.stamp->records != stamp.records || list.stamp->schemaVersion != stamp.schemaVersion ||
      list.ids.size() != list.records.size())
    return std::nullopt;
  return Ided{&list.records, &list.ids, list.stamp->updates};
}

void UserGroupMemo::Keep(std::uint64_t serial, const db::CommitMark& mark,
                         const std::optional<ChangeStamp>& stamp, std::int64_t userId,
                         int groupType, const std::vector<GroupInfo>& records,
                         const std::vector<std::int64_t>& ids) {
  const bool ided = ids.size() == records.size();
  const Key key{serial, userId, groupType};
  // Charges for ids even when none are kept, so the record count alone yields the same figure when
  // the list is later replaced or dropped.
  const std::size_t cost = Cost(records.size());
  auto it = lists_.find(key);
  if (it != lists_.end()) {
    if (cost > budget_) {
      Drop(it);
      return;
    }
    // Its storage is reused: counted out now, in again below.
    bytes_ -= Cost(it->second.records.size());
    // Sparing this key keeps `it` valid, since erasing other entries leaves an unordered_map's
    // iterators intact. Dropping it here would also subtract its cost a second time.
    if (bytes_ + cost > budget_) PushOutOldest(cost, &key);
    it->second.mark = mark;
    it->second.stamp = stamp;
    it->second.lastUse = ++clock_;
    it->second.records.assign(records.begin(), records.end());
    if (ided)
      it->second.ids.assign(ids.begin(), ids.end());
    else
      it->second.ids.clear();
    bytes_ += cost;
    return;
  }
  if (cost > budget_) return;
  if (bytes_ + cost > budget_) PushOutOldest(cost, nullptr);
  lists_.emplace(key,
                 List{mark, stamp, ++clock_, records, ided ? ids : std::vector<std::int64_t>()});
  bytes_ += cost;
}

void UserGroupMemo::Clear() {
  lists_.clear();
  bytes_ = 0;
}

void UserGroupMemo::Drop(Lists::iterator it) {
  bytes_ -= Cost(it->second.records.size());
  lists_.erase(it);
}

void UserGroupMemo::PushOutOldest(std::size_t room, const Key* spared) {
  std::vector<std::pair<std::uint64_t, Key>> byUse;
  byUse.reserve(lists_.size());
  for (const auto& [key, list] : lists_)
    if (spared == nullptr || !(key == *spared)) byUse.emplace_back(list.lastUse, key);
  std::sort(byUse.begin(), byUse.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // With a budget of 100 and room of 30 the goal is 20, so at most 50 is held once the new list is
  // in; with room of 60 the goal is 0 and every list but the spared one goes. Comparing first
  // keeps the unsigned subtraction from wrapping.
  const std::size_t goal = budget_ / 2 > room ? budget_ / 2 - room : 0;
  for (const auto& entry : byUse) {
    if (bytes_ <= goal) break;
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
