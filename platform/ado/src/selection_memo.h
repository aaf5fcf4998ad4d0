// What a table handle's selections found, kept while the database has committed nothing since:
// a selection that ran before, under the same commit mark (qirra/db.h), with the same filter
// values and reading the same columns, found the same first row, so the row is given again
// without a read. That spares the read lock that every fresh read of an SQLite database in WAL
// mode takes (two fcntl calls): a cached check asks for the same few rows again and again.
//
// Nothing stale can be given: the mark is read before the selection and again after it, and
// the row is kept only when the two agree (nothing was committed while it was read); every
// commit to the database, by any connection of any process, changes the mark and so ends
// everything kept. Backends that give no mark (PostgreSQL) keep nothing. No read transaction
// stays open. Internal to qirra_ado; used by one thread at a time, as its handle is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qirra/db.h"
#include "row_filter.h"

namespace qirra::ado {

class SelectionMemo {
 public:
  // Sets the selection asked about next: the filter's comparisons and the columns read. The
  // memo refers to both, without a copy, until the next SetKey or Remember: they must stay
  // unchanged and alive until then. Asking allocates nothing; only Remember copies the key.
  void SetKey(const RowFilter& filter, const std::vector<int>& projection);

  // The row that the selection of SetKey found under `mark`: false when none is kept. On
  // true, `present` tells whether there was a row, and `values`/`nulls` (in the order of the
  // key's projection) and `rowId` describe it.
  struct Found {
    bool present = false;
    std::int64_t rowId = 0;
    const std::vector<std::string>* values = nullptr;
    const std::vector<char>* nulls = nullptr;
  };
  bool Find(const db::CommitMark& mark, Found* found) const;

  // Keeps what the selection of SetKey found under `mark` (no row: `present` false); what
  // was kept under another mark is dropped first. A memo that holds kMaxRows rows starts over,
  // or rests (see CountSelection) when none of them was asked for again.
  void Remember(const db::CommitMark& mark, bool present, std::int64_t rowId,
                std::vector<std::string> values, std::vector<char> nulls);

  void Clear() {
    rows_.clear();
    probe_ = Probe();
  }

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
  struct Row {
    bool present;
    std::int64_t rowId;
    std::vector<std::string> values;
    std::vector<char> nulls;
  };
  // A kept selection: its comparisons (column and literal, in filter order) and the columns
  // it read. Lists are compared whole, so no two selections share a key. The hash is kept,
  // so that walking a bucket computes none.
  struct Key {
    std::size_t hash = 0;
    std::vector<int> columns;
    std::vector<std::string> values;
    std::vector<int> projection;
  };
  // The selection of SetKey, looked up without being copied into a Key.
  struct Probe {
    const RowFilter* filter = nullptr;
    const std::vector<int>* projection = nullptr;
    std::size_t hash = 0;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const Key& key) const noexcept { return key.hash; }
    std::size_t operator()(const Probe& probe) const noexcept { return probe.hash; }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const Key& a, const Key& b) const noexcept;
    bool operator()(const Key& key, const Probe& probe) const noexcept;
    bool operator()(const Probe& probe, const Key& key) const noexcept {
      return (*this)(key, probe);
    }
  };

  db::CommitMark mark_;
  std::unordered_map<Key, Row, KeyHash, KeyEqual> rows_;
  mutable std::size_t hits_ = 0;  // rows given again since the memo last started over
  std::size_t rest_ = 0;          // selections left to rest
  Probe probe_;
};

}  // namespace qirra::ado
