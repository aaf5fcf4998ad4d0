#include "user_group_list.h"

#include <algorithm>

namespace qirra::wk {

UserGroupList::UserGroupList(const std::vector<GroupInfo>& records,
                             const std::vector<std::int64_t>& ids)
    : size_(records.size()) {
  if (ids.size() == records.size()) ids_ = ids;
  const std::size_t bytes = records.size() * sizeof(GroupInfo);
  if (bytes >= kLentFromBytes) pages_ = LentPages::Make(records.data(), bytes);
  if (pages_ != nullptr) {
    data_ = static_cast<const GroupInfo*>(pages_->data());
  } else {
    own_ = records;
    data_ = own_.data();
  }
}

std::size_t UserGroupList::bytes() const noexcept {
  // The numbers counted from the start: they are worked out at the first question.
  return size_ * (sizeof(GroupInfo) + sizeof(std::int32_t)) + ids_.size() * sizeof(std::int64_t);
}

bool UserGroupList::Grants(NumberRule rule, std::int32_t number) const {
  std::lock_guard<std::mutex> lock(numbersMutex_);
  if (rule_ == nullptr) {
    numbers_.reserve(size_);
    for (const GroupInfo& record : records()) numbers_.push_back(rule(record));
    std::sort(numbers_.begin(), numbers_.end());
    rule_ = rule;
  }
  if (rule == rule_) return std::binary_search(numbers_.begin(), numbers_.end(), number);
  return std::any_of(records().begin(), records().end(),
                     [&](const GroupInfo& record) { return rule(record) == number; });
}

}  // namespace qirra::wk
