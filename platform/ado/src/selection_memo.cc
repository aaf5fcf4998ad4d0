#include "selection_memo.h"

#include <cstdint>
#include <cstring>

namespace qirra::ado {
namespace {

// A multiply-and-fold hash over whole words: the keys are a few short literals and small
// numbers, asked for at every cached selection, where a byte-wise hash over a built key
// cost more than the rest of the lookup.
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) noexcept {
  hash = (hash ^ word) * kMultiplier;
  return hash ^ (hash >> 32);
}

std::uint64_t MixText(std::uint64_t hash, std::string_view text) noexcept {
  // The length first, so that texts that run together hash apart.
  hash = Mix(hash, text.size());
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    hash = Mix(hash, word);
  }
  if (at < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, text.size() - at);
    hash = Mix(hash, word);
  }
  return hash;
}

// One hash for a kept key and for a probe of the same selection: comparisons, then columns
// read. `values` may hold more slots than there are comparisons; `columns` has one for each.
std::size_t HashOf(const std::vector<int>& columns, const std::vector<std::string>& values,
                   const std::vector<int>& projection) noexcept {
  std::uint64_t hash = Mix(0, columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i)
    hash = MixText(Mix(hash, static_cast<std::uint32_t>(columns[i])), values[i]);
  hash = Mix(hash, projection.size());
  for (int column : projection) hash = Mix(hash, static_cast<std::uint32_t>(column));
  return static_cast<std::size_t>(hash);
}

// Lists of a few column numbers: compared in place rather than through memcmp.
bool SameColumns(const std::vector<int>& a, const std::vector<int>& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool SameValues(const std::vector<std::string>& kept, const std::vector<std::string>& asked,
                std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i)
    if (kept[i] != asked[i]) return false;
  return true;
}

}  // namespace

bool SelectionMemo::KeyEqual::operator()(const Key& a, const Key& b) const noexcept {
  return a.hash == b.hash && a.columns == b.columns && a.projection == b.projection &&
         a.values == b.values;
}

bool SelectionMemo::KeyEqual::operator()(const Key& key, const Probe& probe) const noexcept {
  return key.hash == probe.hash && SameColumns(key.columns, probe.filter->columns) &&
         SameColumns(key.projection, *probe.projection) &&
         SameValues(key.values, probe.filter->values, key.columns.size());
}

void SelectionMemo::SetKey(const RowFilter& filter, const std::vector<int>& projection) {
  probe_.filter = &filter;
  probe_.projection = &projection;
  probe_.hash = HashOf(filter.columns, filter.values, projection);
}

bool SelectionMemo::Find(const db::CommitMark& mark, Found* found) const {
  if (rows_.empty() || !(mark == mark_) || probe_.filter == nullptr) return false;
  auto it = rows_.find(probe_);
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
  if (probe_.filter == nullptr) return;
  const RowFilter& filter = *probe_.filter;
  Key key{probe_.hash, filter.columns,
          std::vector<std::string>(
              filter.values.begin(),
              filter.values.begin() + static_cast<std::ptrdiff_t>(filter.columns.size())),
          *probe_.projection};
  probe_ = Probe();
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
  rows_.insert_or_assign(std::move(key), Row{present, rowId, std::move(values), std::move(nulls)});
}

}  // namespace qirra::ado
