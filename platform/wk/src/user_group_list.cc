/*
 * Holds one user's groups in one of three places: shared records of a pool, a vector of the list's
 * own, or lent pages that take over from that vector at the first loan. A null data_ means that
 * the records are read through pooled_. A pooled list needs ReleaseFrom on the same pool before it
 * goes, since its destruction leaves the pool's counts as they were. mutex_ covers both the move
 * to pages and the numbers that Grants keeps.
 */
#include "user_group_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "qirra/read_soon.h"

namespace qirra::wk {

std::size_t UserGroupList::RecordPool::HashOf(const GroupInfo& record) noexcept {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

UserGroupList::RecordPool::Entry* UserGroupList::RecordPool::Find(std::size_t hash,
                                                                  const GroupInfo& record) {
  auto [from, to] = entries_.equal_range(hash);
  // Equal hashes do not prove equal records, so the bytes decide. The pointer given stays good
  // while other entries are added, as a rehash moves no element.
  for (auto it = from; it != to; ++it)
    if (std::memcmp(it->second.record.get(), &record, sizeof record) == 0) return &it->second;
  return nullptr;
}

std::vector<UserGroupList::RecordPool::Record> UserGroupList::RecordPool::Hold(
    const std::vector<GroupInfo>& records) {
  std::vector<std::size_t> hashes(records.size());
  // An upper bound for the block: a new record repeated in the list counts each time. With an
  // empty pool, A, A, B gives 3, though only two slots are filled.
  std::size_t missing = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    hashes[i] = HashOf(records[i]);
    if (Find(hashes[i], records[i]) == nullptr) ++missing;
  }
  // The records made now, side by side; each shares the ownership of the block.
  auto block = std::make_shared<Block>(
      Block{std::make_unique_for_overwrite<GroupInfo[]>(missing), missing * sizeof(GroupInfo), 0});
  if (missing > 0) bytes_ += block->bytes;
  std::vector<Record> held;
  held.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    Entry* entry = Find(hashes[i], records[i]);
    if (entry == nullptr) {
      GroupInfo* slot = &block->records[block->held++];
      *slot = records[i];
      // The record points at its slot but owns the whole block, so one record still in use keeps
      // its neighbours' memory too.
      entry = &entries_.emplace(hashes[i], Entry{Record(block, slot), 0, block})->second;
      bytes_ += kPooledEntryBytes;
    }
    // Counted once for each occurrence, as ReleaseFrom gives back once for each element.
    ++entry->lists;
    held.push_back(entry->record);
  }
  return held;
}

void UserGroupList::RecordPool::Release(const Record& record) {
  auto [from, to] = entries_.equal_range(HashOf(*record));
  for (auto it = from; it != to; ++it) {
    if (it->second.record != record) continue;
    if (--it->second.lists == 0) {
      // A block is charged whole until its last pooled record goes. This must come before the
      // erase, which destroys the entry that leads to the block.
      if (--it->second.block->held == 0) bytes_ -= it->second.block->bytes;
      entries_.erase(it);
      bytes_ -= kPooledEntryBytes;
    }
    return;
  }
}

UserGroupList::UserGroupList(const std::vector<GroupInfo>& records,
                             const std::vector<std::int64_t>& ids, RecordPool* pool)
    : size_(records.size()) {
  if (ids.size() == records.size()) ids_ = ids;
  if (pool != nullptr && records.size() * sizeof(GroupInfo) < kLentFromBytes) {
    pooled_ = pool->Hold(records);
  } else {
    own_ = records;
    data_ = own_.data();
  }
}

void UserGroupList::ReleaseFrom(RecordPool& pool) const {
  for (const RecordPool::Record& record : pooled_) pool.Release(record);
}

LentPages::Loan UserGroupList::Lend() const {
  if (size_ * sizeof(GroupInfo) < kLentFromBytes) return LentPages::Loan();
  std::lock_guard<std::mutex> lock(mutex_);
  if (pages_ == nullptr) {
    pages_ = LentPages::Make(own_.data(), size_ * sizeof(GroupInfo));
    if (pages_ == nullptr) return LentPages::Loan();
    // data_ moves to the pages before own_ is freed. The swap gives the memory back, where clear()
    // would keep the capacity.
    data_ = static_cast<const GroupInfo*>(pages_->data());
    std::vector<GroupInfo>().swap(own_);
  }
  return pages_->Lend();
}

GroupInfo UserGroupList::operator[](std::size_t i) const noexcept { return At(i); }

namespace {
constexpr std::size_t kAhead = 4;
constexpr std::size_t kLineBytes = 64;
}  // namespace

void UserGroupList::CopyTo(std::vector<GroupInfo>* out) const {
  if (data_ != nullptr) {
    out->assign(data_, data_ + size_);
    return;
  }
  out->clear();
  out->reserve(size_);
  // Records made together stand side by side: each run of them in one piece.
  for (std::size_t i = 0; i < size_;) {
    const GroupInfo* first = pooled_[i].get();
    // Records of other lists lie anywhere: those a few runs ahead are asked for meanwhile.
    if (i + kAhead < size_) {
      const char* ahead = reinterpret_cast<const char*>(pooled_[i + kAhead].get());
      for (std::size_t b = 0; b < sizeof(GroupInfo); b += kLineBytes) ReadSoon(ahead + b);
    }
    // Slots 5, 6, 7, 2 of one block are copied as a run of three and a run of one.
    std::size_t run = 1;
    while (i + run < size_ && pooled_[i + run].get() == first + run) ++run;
    out->insert(out->end(), first, first + run);
    i += run;
  }
}

std::size_t UserGroupList::bytes() const noexcept {
  // The numbers counted from the start: they are worked out at the first question.
  const std::size_t records =
      data_ != nullptr ? size_ * sizeof(GroupInfo) : size_ * sizeof(RecordPool::Record);
  // Reckoned from size_, so the first loan and the first question leave the figure unchanged, and
  // a cost taken once can later be subtracted as it was.
  return records + size_ * sizeof(std::int32_t) + ids_.size() * sizeof(std::int64_t);
}

bool UserGroupList::Grants(NumberRule rule, std::int32_t number) const {
  // Held through the scan for another rule as well, since At reads data_, which Lend may move. The
  // rule runs under this lock, so it must not call Grants or Lend on the same list.
  std::lock_guard<std::mutex> lock(mutex_);
  if (rule_ == nullptr) {
    numbers_.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) numbers_.push_back(rule(At(i)));
    std::sort(numbers_.begin(), numbers_.end());
    rule_ = rule;
  }
  if (rule == rule_) return std::binary_search(numbers_.begin(), numbers_.end(), number);
  for (std::size_t i = 0; i < size_; ++i)
    if (rule(At(i)) == number) return true;
  return false;
}

}  // namespace qirra::wk
