// CWorkArea, the table handle: a pool lease held for the handle's life, the table's shape,
// the current row (copied out of the database, so no statement stays active between calls)
// and the row being written. Used by one thread at a time. Internal to qirra_ado.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qirra/db.h"
#include "row_filter.h"
#include "row_sql.h"

class CWorkArea {
 public:
  CWorkArea() noexcept;
  ~CWorkArea();
  CWorkArea(const CWorkArea&) = delete;
  CWorkArea& operator=(const CWorkArea&) = delete;

  // Opens `table` of the data source `dsn`; false (and not open) when the data source, its
  // database file or the table does not exist. Never creates anything.
  bool Open(std::string_view dsn, std::string_view table);
  bool IsOpen() const { return static_cast<bool>(lease_); }

  // Selection: the first selected row in row-id order becomes current; MoveNext goes on from
  // the current row with the same filter. False when the filter is outside the grammar or
  // the database fails; there is then no current row.
  bool Select(std::string_view filter);
  bool MoveNext();
  bool HasRow() const { return current_.present; }
  // The current row's value of `column`, or null (no current row, unknown column).
  const std::string* Field(std::string_view column) const;

  // Writing: a new row or a change of the current row, fields set, then written in one
  // transaction. Moving to another row drops a row that was started and not written.
  bool StartNew();
  bool StartEdit();
  bool SetField(std::string_view column, std::string_view value);
  bool Write();

  static int LiveCount() noexcept;

 private:
  struct Row {
    bool present = false;
    std::int64_t rowId = 0;
    std::vector<std::string> values;  // one per column
    std::vector<char> nulls;          // one per column: the value was NULL
  };
  // A statement of this handle's connection for a list of columns.
  struct Prepared {
    std::vector<int> columns;
    qirra::db::Statement* statement;
  };
  enum class Pending { kNone, kAdd, kEdit };

  void Close();
  qirra::db::Statement* SelectStatement(const std::vector<int>& filterColumns);
  qirra::db::Statement* WriteStatement(bool update, const std::vector<int>& setColumns);
  // Binds the selection's values and `fromRowId`, reads the first row into current_.
  bool Fetch(std::int64_t fromRowId);
  // Reads the row that `statement` stands on (row id, then every column) into `row`.
  void ReadRow(qirra::db::Statement& statement, Row& row);
  bool WriteInTransaction(qirra::db::Statement& statement, Row& written);

  qirra::db::Lease lease_;
  qirra::ado::TableShape table_;
  Row current_;
  Row scratch_;  // a written row, until its transaction commits

  qirra::ado::RowFilter filter_;            // the last selection, parsed
  bool selected_ = false;                   // filter_ holds a selection that ran
  qirra::db::Statement* select_ = nullptr;  // the statement of that selection
  std::vector<Prepared> selects_;

  Pending pending_ = Pending::kNone;
  std::vector<std::string> pendingValues_;  // one per column
  std::vector<char> pendingSet_;            // one per column: set by SetField
  std::vector<int> setColumns_;
  std::vector<Prepared> inserts_;
  std::vector<Prepared> updates_;
};
