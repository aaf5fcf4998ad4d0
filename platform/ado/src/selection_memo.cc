#include "selection_memo.h"

#include <cstdint>

namespace qirra::ado {
namespace {

void AppendNumber(std::string& key, std::size_t number) {
  // Fixed width, so that no two lists of numbers and texts make the same key.
  auto word = static_cast<std::uint32_t>(number);
  key.append(reinterpret_cast<const char*>(&word), sizeof word);
}

}  // namespace

void SelectionMemo::SetKey(const RowFilter& filter, const std::vector<int>& projection) {
  key_.clear();
  // values may hold more slots than there are comparisons; columns has one for each.
  AppendNumber(key_, filter.columns.size());
  for (std::size_t i = 0; i < filter.columns.size(); ++i) {
    AppendNumber(key_, static_cast<std::size_t>(filter.columns[i]));
    AppendNumber(key_, filter.values[i].size());
    key_ += filter.values[i];
  }
  AppendNumber(key_, projection.size());
  for (int column : projection) AppendNumber(key_, static_cast<std::size_t>(column));
}

bool SelectionMemo::Find(const db::CommitMark& mark, Found* found) const {
  if (rows_.empty() || !(mark == mark_)) return false;
  auto it = rows_.find(key_);
  if (it == rows_.end()) return false;
  ++hits_;
  found->present = it->second.present;
  found->rowId = it->second.rowId;
  found->values = &it->second.values;
  found->nulls = &it->second.nulls;
  return true;
}

void SelectionMemo::Remember(const db::CommitMark& mark, bool present, std::int64_t rowId,
                             std::vector<std::string> values, std::vector<char> nulls) {
  if (rows_.size() >= kMaxRows) {
    if (hits_ == 0) {
      rows_.clear();
      rest_ = kRestSelections;
      return;
    }
    rows_.clear();
    hits_ = 0;
  }
  if (!(mark == mark_)) {
    rows_.clear();
    mark_ = mark;
  }
  rows_.insert_or_assign(key_, Row{present, rowId, std::move(values), std::move(nulls)});
}

}  // namespace qirra::ado
