// What a table handle's selections found, kept while the database has committed nothing since:
// a selection that ran before, under the same commit mark (qirra/db.h), with the same filter
// text and reading the same columns, found the same first row, so the row is given again
// without a read. That spares the read lock that every fresh read of an SQLite database in WAL
// mode takes (two fcntl calls): a cached check asks for the same few rows again and again.
// The key is the filter's text as the caller gave it, so that a selection asked again is not
// even parsed: the record gives back the filter as it parsed (the handle's table columns are
// the same while the memo lives, and the same text parses the same way against them).
//
// Nothing stale can be given: the mark is read before the selection and again after it, and
// the row is kept only when the two agree (nothing was committed while it was read); every
// commit to the database, by any connection of any process, changes the mark and so ends
// everything kept. Backends that give no mark (PostgreSQL) keep nothing. No read transaction
// stays open. Internal to qirra_ado; used by one thread at a time, as its handle is; its owner
// clears it whenever its table's columns change.
//
// Storage: each kept selection is one record, its key and its row side by side, in one buffer
// of records, and a table of slots (open addressing) finds a record by its hash. A lookup thus
// reads one slot and one record, close together, instead of a node and the separate blocks of
// its lists: every cached check makes one, and it comes right after a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qirra/db.h"
#include "row_filter.h"

namespace qirra::ado {

class SelectionMemo {
 public:
  // Sets the selection asked about next: the filter's text and the columns read. The memo
  // refers to both, without a copy, until the next SetKey or Remember: they must stay
  // unchanged and alive until then. Asking allocates nothing; only Remember copies the key.
  void SetKey(std::string_view filterText, const std::vector<int>& projection);

  // Where a kept selection's parsed filter stands in the memo; valid until the next Remember
  // or Clear. ReadFilter gives it (its columns and values; `out`'s shape is left as it is).
  // It is read only when the filter is needed again (a move to the next row, a relearnt
  // table), which a selection asked again seldom is.
  using KeptFilter = const char*;
  static void ReadFilter(KeptFilter kept, RowFilter& out);

  // The row that the selection of SetKey found under `mark`: false when none is kept. On
  // true, `present` tells whether there was a row, and `rowId` and the values (in the order of
  // the key's projection, read with Next) describe it. Valid until the next Remember or Clear.
  class Found {
   public:
    bool present = false;
    std::int64_t rowId = 0;
    // The next value of the row and whether it was NULL; call once for each column of the
    // key's projection, in its order (not at all when there is no row).
    void Next(std::string_view* value, bool* null) noexcept;
    // The selection's parsed filter, once every value of the row has been read.
    KeptFilter filter() const noexcept { return at_; }

   private:
    friend class SelectionMemo;
    const char* at_ = nullptr;
  };
  bool Find(const db::CommitMark& mark, Found* found) const;

  // Keeps what the selection of SetKey, whose text parsed into `filter`, found under `mark`
  // (no row: `present` false), taking the values and NULL flags of the key's projection from
  // `values` and `nulls`, which hold one for every column of the table; what was kept under
  // another mark is dropped first. A memo
  // that holds kMaxRows rows starts over, or rests (see CountSelection) when none of them was
  // asked for again.
  void Remember(const db::CommitMark& mark, const RowFilter& filter, bool present,
                std::int64_t rowId, const std::vector<std::string>& values,
                const std::vector<char>& nulls);

  void Clear();

  // Counts a selection toward the memo's rest, and tells whether the memo takes part in it
  // (is asked, and keeps what it finds). A memo that filled up without a single row asked for
  // again (a registration walks its catalogue once) rests for kRestSelections selections, so
  // that selections that never repeat stop paying for rows kept in vain; then it keeps rows
  // again.
  bool CountSelection() {
    if (rest_ == 0) return true;
    --rest_;
    return false;
  }

  static constexpr std::size_t kMaxRows = 4096;
  static constexpr std::size_t kRestSelections = 4 * kMaxRows;

 private:
  // A slot: the record's hash and where the record starts in records_, plus one (0: empty).
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t at = 0;
  };
  // The selection of SetKey, looked up without being copied.
  struct Probe {
    std::string_view text;
    bool set = false;
    const std::vector<int>* projection = nullptr;
    std::uint64_t hash = 0;
  };

  // The slot of the record whose key is the probe's (`row` then points at its row), or the
  // empty slot where it would go.
  std::size_t SlotOf(const Probe& probe, const char** row) const noexcept;
  bool KeyMatches(std::size_t at, const Probe& probe, const char** row) const noexcept;
  void StartOver();
  // Slots enough for one more record, at most half of them used.
  void MakeRoom();

  db::CommitMark mark_;
  // Records, back to back: the key (the filter's text: length and bytes; projection: count,
  // then each column), then the row (present, row id, then for each value its NULL flag,
  // length and bytes), then the parsed filter's comparisons (count, then column, length and
  // bytes of each). Numbers are stored as the machine holds them.
  std::string records_;
  std::vector<Slot> slots_;       // none, or a power of two of them, at most half used
  std::size_t rows_ = 0;          // records kept
  mutable std::size_t hits_ = 0;  // rows given again since the memo last started over
  std::size_t rest_ = 0;          // selections left to rest
  Probe probe_;
};

}  // namespace qirra::ado
