// A user's groups as read once: the records in code order with their groups' ids, shared
// read-only by the thread's memo (user_group_memo.h) and the handles that hand it out, and
// the numbers that its groups grant by a caller's rule, worked out at the first question and
// kept with it. Nothing changes it once made, so any thread may read it.
//
// A list of many records is held as lent pages (qirra/lent_pages.h) where the system has
// them, so that each handle hands out a private copy of it without copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "qirra/lent_pages.h"
#include "qirra/wk.h"
#include "qirra/wk_grants.h"

namespace qirra::wk {

class UserGroupList {
 public:
  // From this many bytes of records on, a list is held as lent pages: lending a view costs
  // what copying some 256 KiB does.
  static constexpr std::size_t kLentFromBytes = std::size_t{256} << 10;

  // `ids` has one id for each record, or none.
  UserGroupList(const std::vector<GroupInfo>& records, const std::vector<std::int64_t>& ids);

  std::span<const GroupInfo> records() const noexcept { return {data_, size_}; }
  std::size_t size() const noexcept { return size_; }
  const GroupInfo& operator[](std::size_t i) const noexcept { return data_[i]; }
  // One id for each record, or none.
  const std::vector<std::int64_t>& ids() const noexcept { return ids_; }
  // The records as lent pages; null when they are held in memory of the list's own.
  const LentPages* pages() const noexcept { return pages_.get(); }
  // The bytes that the list holds, its numbers counted.
  std::size_t bytes() const noexcept;

  // Whether some record's number by `rule` is `number`. The numbers are worked out with the
  // first rule asked; another rule is answered by reading the records.
  bool Grants(NumberRule rule, std::int32_t number) const;

 private:
  std::vector<GroupInfo> own_;  // empty when pages_ holds the records
  std::unique_ptr<LentPages> pages_;
  const GroupInfo* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::int64_t> ids_;

  mutable std::mutex numbersMutex_;
  mutable NumberRule rule_ = nullptr;
  mutable std::vector<std::int32_t> numbers_;  // sorted, those of rule_
};

}  // namespace qirra::wk
