#include "selection_memo.h"

#include <cstdint>
#include <cstring>

#include "same_bytes.h"

namespace qirra::ado {
namespace {

// A multiply-and-fold hash over whole words, taken from the key's parts where they stand (no
// key is built): the keys are a few short literals and small numbers, asked for at every
// cached selection.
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
    std::size_t rest = text.size() - at;
    std::uint64_t word = 0;
    if (at > 0) {
      // The last eight bytes, those already mixed shifted out: no copy of a variable length.
      std::memcpy(&word, text.data() + text.size() - sizeof word, sizeof word);
      word >>= 8 * (sizeof word - rest);
    } else {
      std::memcpy(&word, text.data(), rest);
    }
    hash = Mix(hash, word);
  }
  return hash;
}

// The hash of a selection: the filter's text, then the columns read.
std::uint64_t HashOf(std::string_view text, const std::vector<int>& projection) noexcept {
  std::uint64_t hash = MixText(0, text);
  hash = Mix(hash, projection.size());
  for (int column : projection) hash = Mix(hash, static_cast<std::uint32_t>(column));
  return hash;
}

// Records are written and read a number or a text at a time, as the machine holds them.
template <typename T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, std::string_view text) {
  Put(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

template <typename T>
T Take(const char*& at) noexcept {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

std::string_view TakeText(const char*& at) noexcept {
  auto size = Take<std::uint32_t>(at);
  std::string_view text(at, size);
  at += size;
  return text;
}

// The slots a memo starts with; they double as rows come, so that at most half are used.
constexpr std::size_t kFirstSlots = 16;
static_assert((kFirstSlots & (kFirstSlots - 1)) == 0, "the slots are found by masking the hash");

}  // namespace

void SelectionMemo::Found::Next(std::string_view* value, bool* null) noexcept {
  *null = Take<char>(at_) != 0;
  *value = TakeText(at_);
}

void SelectionMemo::ReadFilter(KeptFilter kept, RowFilter& out) {
  auto comparisons = static_cast<std::size_t>(Take<std::uint32_t>(kept));
  out.columns.resize(comparisons);
  if (out.values.size() < comparisons) out.values.resize(comparisons);
  for (std::size_t i = 0; i < comparisons; ++i) {
    out.columns[i] = Take<std::int32_t>(kept);
    out.values[i].assign(TakeText(kept));
  }
}

void SelectionMemo::SetKey(std::string_view filterText, const std::vector<int>& projection) {
  probe_.text = filterText;
  probe_.projection = &projection;
  probe_.hash = HashOf(filterText, projection);
  probe_.set = true;
}

bool SelectionMemo::KeyMatches(std::size_t at, const Probe& probe,
                               const char** row) const noexcept {
  const char* p = records_.data() + at;
  std::string_view kept = TakeText(p);
  if (kept.size() != probe.text.size() || !SameBytes(kept.data(), probe.text.data(), kept.size()))
    return false;
  const std::vector<int>& projection = *probe.projection;
  if (Take<std::uint32_t>(p) != projection.size()) return false;
  for (int column : projection)
    if (Take<std::int32_t>(p) != column) return false;
  *row = p;
  return true;
}

std::size_t SelectionMemo::SlotOf(const Probe& probe, const char** row) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = probe.hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.at == 0 || (slot.hash == probe.hash && KeyMatches(slot.at - 1, probe, row))) return i;
  }
}

bool SelectionMemo::Find(const db::CommitMark& mark, Found* found) const {
  if (rows_ == 0 || !(mark == mark_) || !probe_.set) return false;
  const char* row = nullptr;
  if (slots_[SlotOf(probe_, &row)].at == 0) return false;
  ++hits_;
  found->present = Take<char>(row) != 0;
  found->rowId = Take<std::int64_t>(row);
  found->at_ = row;
  return true;
}

void SelectionMemo::StartOver() {
  // Emptied, not freed: a handle that fills its memo again reuses the memory.
  records_.clear();
  slots_.clear();
  rows_ = 0;
  hits_ = 0;
}

void SelectionMemo::MakeRoom() {
  if (slots_.empty()) {
    slots_.resize(kFirstSlots);
    return;
  }
  if (2 * (rows_ + 1) <= slots_.size()) return;
  std::vector<Slot> old(2 * slots_.size());
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.at == 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].at != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void SelectionMemo::Clear() {
  StartOver();
  probe_ = Probe();
}

void SelectionMemo::Remember(const db::CommitMark& mark, const RowFilter& filter, bool present,
                             std::int64_t rowId, const std::vector<std::string>& values,
                             const std::vector<char>& nulls) {
  if (!probe_.set) return;
  const Probe probe = probe_;
  probe_ = Probe();
  if (rows_ >= kMaxRows) {
    bool askedAgain = hits_ != 0;
    StartOver();
    if (!askedAgain) {
      rest_ = kRestSelections;
      return;
    }
  }
  if (!(mark == mark_)) {
    StartOver();
    mark_ = mark;
  }
  MakeRoom();

  const std::vector<int>& projection = *probe.projection;
  std::size_t at = records_.size();
  PutText(records_, probe.text);
  Put(records_, static_cast<std::uint32_t>(projection.size()));
  for (int column : projection) Put(records_, static_cast<std::int32_t>(column));
  Put(records_, static_cast<char>(present ? 1 : 0));
  Put(records_, rowId);
  if (present) {
    for (int column : projection) {
      auto index = static_cast<std::size_t>(column);
      Put(records_, static_cast<char>(nulls[index] ? 1 : 0));
      PutText(records_, values[index]);
    }
  }
  Put(records_, static_cast<std::uint32_t>(filter.columns.size()));
  for (std::size_t i = 0; i < filter.columns.size(); ++i) {
    Put(records_, static_cast<std::int32_t>(filter.columns[i]));
    PutText(records_, filter.values[i]);
  }
  // The same selection kept again takes the new record; the old one stays, unused, until the
  // memo starts over, and counts toward kMaxRows so that the records stay bounded.
  const char* kept = nullptr;
  Slot& slot = slots_[SlotOf(probe, &kept)];
  ++rows_;
  slot.hash = probe.hash;
  slot.at = at + 1;
}

}  // namespace qirra::ado
