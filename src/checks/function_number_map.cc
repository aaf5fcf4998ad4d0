/*
 * Keeps numbers and names in parallel arrays, where linear probing finds a number's slot. Lookups,
 * inserts and rehashing share that probe, which needs a table that is neither empty nor full, so
 * inserts grow the table first.
 */
#include "checks/function_number_map.h"

#include <utility>

namespace zandrik {

// In a 16-slot table, 17 starts at slot 1 and moves on to slot 2 when 1 is already stored there.
std::size_t FunctionNumberMap::SlotOf(std::int32_t number) const noexcept {
  const std::size_t mask = keys_.size() - 1;
  // Fibonacci hashing spreads consecutive numbers (a plug-in's menus) over the table.
  std::size_t slot = (static_cast<std::uint32_t>(number) * 0x9E3779B1u) & mask;
  while (keys_[slot] != 0 && keys_[slot] != number) slot = (slot + 1) & mask;
  return slot;
}

void FunctionNumberMap::InsertOrAssign(std::int32_t number, CString name) {
  if (number <= 0) return;
  // Tested before probing, so an empty slot remains to end the search: the ninth number grows 16
  // slots to 32.
  if (2 * (count_ + 1) > keys_.size()) Rehash(keys_.empty() ? 16 : 2 * keys_.size());
  std::size_t slot = SlotOf(number);
  if (keys_[slot] == 0) {
    keys_[slot] = number;
    ++count_;
  }
  names_[slot] = std::move(name);
}

const CString* FunctionNumberMap::Find(std::int32_t number) const noexcept {
  // A table without slots cannot be probed, and 0 would match an empty slot.
  if (number <= 0 || count_ == 0) return nullptr;
  std::size_t slot = SlotOf(number);
  return keys_[slot] == number ? &names_[slot] : nullptr;
}

bool FunctionNumberMap::Contains(std::int32_t number) const noexcept {
  return Find(number) != nullptr;
}

void FunctionNumberMap::Clear() noexcept {
  if (count_ == 0) return;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    keys_[i] = 0;
    names_[i] = CString();
  }
  count_ = 0;
}

void FunctionNumberMap::Reserve(std::size_t count) {
  std::size_t slots = keys_.empty() ? 16 : keys_.size();
  while (slots < 2 * count) slots *= 2;
  if (slots > keys_.size()) Rehash(slots);
}

void FunctionNumberMap::Rehash(std::size_t size) {
  std::vector<std::int32_t> keys = std::move(keys_);
  std::vector<CString> names = std::move(names_);
  keys_.assign(size, 0);
  names_.clear();
  names_.resize(size);
  // A number's slot depends on the table size, so each is probed anew.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) continue;
    std::size_t slot = SlotOf(keys[i]);
    keys_[slot] = keys[i];
    names_[slot] = std::move(names[i]);
  }
}

}  // namespace zandrik
