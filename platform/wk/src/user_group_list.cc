#include "user_group_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qirra::wk {

std::size_t UserGroupList::RecordPool::HashOf(const GroupInfo& record) noexcept {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

UserGroupList::RecordPool::Record UserGroupList::RecordPool::Hold(const GroupInfo& record) {
  const std::size_t hash = HashOf(record);
  auto [from, to] = entries_.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    if (std::memcmp(it->second.record.get(), &record, sizeof record) == 0) {
      ++it->second.lists;
      return it->second.record;
    }
  }
  Record made = std::make_shared<const GroupInfo>(record);
  entries_.emplace(hash, Entry{made, 1});
  bytes_ += kPooledRecordBytes;
  return made;
}

void UserGroupList::RecordPool::Release(const Record& record) {
  auto [from, to] = entries_.equal_range(HashOf(*record));
  for (auto it = from; it != to; ++it) {
    if (it->second.record != record) continue;
    if (--it->second.lists == 0) {
      entries_.erase(it);
      bytes_ -= kPooledRecordBytes;
    }
    return;
  }
}

UserGroupList::UserGroupList(const std::vector<GroupInfo>& records,
                             const std::vector<std::int64_t>& ids, RecordPool* pool)
    : size_(records.size()) {
  if (ids.size() == records.size()) ids_ = ids;
  if (pool != nullptr && records.size() * sizeof(GroupInfo) < kLentFromBytes) {
    pooled_.reserve(records.size());
    for (const GroupInfo& record : records) pooled_.push_back(pool->Hold(record));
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
    data_ = static_cast<const GroupInfo*>(pages_->data());
    std::vector<GroupInfo>().swap(own_);
  }
  return pages_->Lend();
}

GroupInfo UserGroupList::operator[](std::size_t i) const noexcept { return At(i); }

void UserGroupList::CopyTo(std::vector<GroupInfo>* out) const {
  if (data_ != nullptr) {
    out->assign(data_, data_ + size_);
    return;
  }
  out->clear();
  out->reserve(size_);
  for (const RecordPool::Record& record : pooled_) out->push_back(*record);
}

std::size_t UserGroupList::bytes() const noexcept {
  // The numbers counted from the start: they are worked out at the first question.
  const std::size_t records =
      data_ != nullptr ? size_ * sizeof(GroupInfo) : size_ * sizeof(RecordPool::Record);
  return records + size_ * sizeof(std::int32_t) + ids_.size() * sizeof(std::int64_t);
}

bool UserGroupList::Grants(NumberRule rule, std::int32_t number) const {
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
