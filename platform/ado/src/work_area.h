// CWorkArea, the table handle: a pool lease held for the handle's life, the table's shape,
// the current row (copied out of the database, so no statement stays active between calls)
// with its fields read when first asked for, and its parts of one purpose each: the columns
// its selections read (column_use.h), the selection memo (selection_memo.h), its prepared
// statements (table_statements.h), the row being written (row_draft.h), and what it hands on
// to the next handle of its thread (work_area.cc). Used by one thread at a time. Internal to
// qirra_ado.
//
// A selection reads only the columns that the handle's use of the previous selected row read
// (its fields read, the fields of an edit written); the first selection of a handle reads
// every column. A column that the selection did not read is read when it is first asked for,
// with every other such column, from the row as it is stored then. A handle that asks for the
// same fields row after row (a cached check reads one) so reads no more than it uses. A
// selection asked again while the database has committed nothing is answered from memory
// (selection_memo.h).
//
// A handle opens with the table's columns as its connection last learnt them, which costs no
// round trip when the connection knew the table (PostgreSQL, qirra/db.h's KnownTableColumns).
// Another session may have changed them since; every statement names its columns, so that
// shows only as a name the handle lacks (a filter's, a field asked for or set) or as a
// statement that fails on the changed table. Either makes the handle ask for the columns
// again, take them as at its opening, and try once more: so a column added elsewhere is found
// by the handles that are open too, and a column dropped or changed fails nothing that does
// not name it.
//
// A handle follows the database at its data source's path: a selection on a handle whose
// SQLite file was removed or replaced, or whose registry entry changed, opens the table anew
// first (and finds no row when it cannot). While the change stamps of the file and of the
// registry vouch, that costs no system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "column_use.h"
#include "qirra/db.h"
#include "row_draft.h"
#include "row_filter.h"
#include "row_sql.h"
#include "selection_memo.h"
#include "table_statements.h"

class CWorkArea {
 public:
  CWorkArea() noexcept;
  ~CWorkArea();
  CWorkArea(const CWorkArea&) = delete;
  CWorkArea& operator=(const CWorkArea&) = delete;

  // Opens `table` of the data source `dsn`; false (and not open) when the data source, its
  // database file or the table does not exist. Never creates anything.
  bool Open(std::string_view dsn, std::string_view table);
  bool IsOpen() const { return static_cast<bool>(lease_) || lease_.parked(); }

  // Each call of the data-access library on a handle runs inside one: a handle on a
  // PostgreSQL data source holds its connection only during calls, parked in the pool between
  // them (qirra/db.h's Lease::Park), so that it pins no server connection of its own while
  // idle and shares one with the process's other handles. A handle that cannot get one back
  // is closed, and follows its data source's name at its next selection.
  class InCall {
   public:
    explicit InCall(CWorkArea& area) : area_(area) { area_.Resume(); }
    ~InCall() { area_.Park(); }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

   private:
    CWorkArea& area_;
  };
  // IsOpen, except that a handle that lost its database (removed at the path) looks for it
  // at the path again.
  bool Available() { return IsOpen() || (!dsn_.empty() && ReachTableAtItsPath()); }

  // Selection: the first selected row in row-id order becomes current; MoveNext goes on from
  // the current row with the same filter. False when the filter is outside the grammar or
  // the database fails; there is then no current row.
  bool Select(std::string_view filter);
  bool MoveNext();
  bool HasRow() const { return current_.present; }
  // The current row's value of `column`, or null (no current row, unknown column, or a row
  // that is gone by the time a column that its selection did not read is read).
  const std::string* Field(std::string_view column);

  // Writing: a new row or a change of the current row, fields set, then written in one
  // transaction. Moving to another row drops a row that was started and not written.
  bool StartNew();
  bool StartEdit();
  bool SetField(std::string_view column, std::string_view value);
  bool Write();

  static int LiveCount() noexcept;

  struct HandOff;

 private:
  struct Row {
    bool present = false;
    std::int64_t rowId = 0;
    std::vector<std::string> values;  // one per column
    std::vector<char> nulls;          // one per column: the value was NULL
    std::vector<char> fetched;        // one per column: values and nulls hold what was read
  };

  void Close();
  void Park();
  void Resume();
  // Before a selection: true when the handle reads the database now at its data source's path,
  // having opened the table anew if the one it held was replaced, removed or moved by the
  // registry; false when the table cannot be opened there now.
  bool ReachTableAtItsPath();
  // Hands what the handle learnt to the next handle that this thread opens on the same
  // connection and table; that one takes it over, when it fits, right after its opening.
  void HandOverToNextHandle() noexcept;
  bool TakeOverFromLastHandle(std::string_view table);
  // Before a selection moves to another row: what the use of the current row teaches.
  void LearnFromCurrentRow() {
    if (current_.present) columnUse_.Learn();
  }
  // Marks `column` of the current row as used and reads it (with the other columns that the
  // selection did not read) when it has not been read; false when it cannot be.
  bool Use(std::size_t column);
  // Binds the selection's values (and `fromRowId`), reads the first row into current_.
  bool Fetch(bool afterRowId, std::int64_t fromRowId);
  // The selection's first row as the memo kept it, made current; and the current row kept.
  void TakeRemembered(qirra::ado::SelectionMemo::Found& found);
  void Remember(const qirra::db::CommitMark& mark);
  // Reads the row that `statement` stands on (row id, then `columns` in this order) into `row`.
  void ReadRow(qirra::db::Statement& statement, Row& row, const std::vector<int>& columns);
  // Writes the draft (an edit when `update`) in one transaction; kOk when it committed or an
  // edit changed nothing, else the failure (kNoTable: nothing was written, the table changed).
  qirra::db::Status WriteDraft(bool update);
  // Runs the write `statement` in a transaction; kOk when it committed, else the failure.
  qirra::db::Status WriteInTransaction(qirra::db::Statement& statement, Row& written);
  qirra::db::Status FetchOnce(bool afterRowId, std::int64_t fromRowId);

  // The columns of the table: `columns` (as the connection lists them) and its row id, with
  // what refers to columns by index made afresh: nothing selected or started, every column
  // read by the next selection.
  void SetShape(std::vector<std::string> columns, std::string rowId);
  // The table's columns asked again (see above). kChanged: they differ from the handle's,
  // which it now holds; what was selected and started stays, by column name (a started row
  // that set a column the table lost is dropped), and the current row's fields are read again
  // when asked for. kSame: the handle's are the table's. kGone: the table, or its row id,
  // cannot be found now; nothing changed.
  enum class ColumnsNow { kGone, kSame, kChanged };
  ColumnsNow ReadColumnsAgain();

  qirra::db::Lease lease_;
  bool parks_ = false;              // the lease's connection is parked between calls
  std::uint64_t parkedSerial_ = 0;  // the connection that the lease parked
  // What the handle was opened on, while it follows its data source (once it opened).
  std::string dsn_;
  qirra::db::DataSource source_;
  qirra::FileStamp registryStamp_;  // vouches that the registry still gives source_
  qirra::ado::TableShape table_;
  Row current_;
  Row scratch_;  // a written row, until its transaction commits

  // The last selection, parsed; while keptFilter_ is set, its parse is that one in the memo
  // (a selection answered from there), and Filter() reads it into filter_ first.
  qirra::ado::RowFilter& Filter();
  qirra::ado::RowFilter filter_;
  qirra::ado::SelectionMemo::KeptFilter keptFilter_ = nullptr;
  bool selected_ = false;  // Filter() holds a selection that ran
  int lastField_ = -1;     // the column that Field found last
  unsigned shapes_ = 0;    // counts SetShape: a memo key made before it is void
  qirra::ado::SelectionMemo memo_;
  qirra::ado::ColumnUse columnUse_;
  qirra::ado::TableStatements statements_;
  qirra::ado::RowDraft draft_;
  std::vector<int> setColumns_;  // the draft's columns set, as written last
};
