// The table handle's life: opening on a pooled connection, the live-handle count.
#include "work_area.h"

#include "qirra/data_failure.h"

#include <atomic>
#include <optional>

#include "qirra/data_failure.h"
#include "qirra/thread_owned.h"

#include "same_bytes.h"
#include "sql_names.h"

namespace {

std::atomic<int> liveAreas{0};

}  // namespace

// What the last handle that a thread closed had learnt about its table on its connection: the
// statements it prepared (the connection's, valid while it lives, so tied to its serial), the
// columns its selections read and the shape of its filters. A handle that the thread opens next
// on the same connection and table starts from there instead of from nothing, as a one-shot
// check or a registration does entry after entry.
struct CWorkArea::HandOff {
  std::uint64_t serial = 0;  // 0: nothing kept
  std::string table;
  std::vector<std::string> columns;
  qirra::ado::TableStatements statements;
  std::vector<int> projection;
  qirra::ado::RowFilter filter;
  int lastField = -1;
};

CWorkArea::CWorkArea() noexcept { ++liveAreas; }

CWorkArea::~CWorkArea() {
  HandOverToNextHandle();
  --liveAreas;
}

void CWorkArea::HandOverToNextHandle() noexcept {
  if (!IsOpen() || table_.columns.empty()) return;
  try {
    HandOff& handOff = qirra::ThreadOwned<HandOff>();
    handOff.serial = 0;
    // The handle is going: what it holds is moved, not copied.
    handOff.table = std::move(table_.name);
    handOff.columns = std::move(table_.columns);
    handOff.statements = std::move(statements_);
    handOff.projection = columnUse_.projection();
    handOff.filter = std::move(Filter());
    handOff.lastField = lastField_;
    // A parked lease's connection is in the pool: only a handle that holds it again may take
    // over its statements.
    handOff.serial = lease_ ? lease_->serial() : parkedSerial_;
  } catch (...) {
    // Memory ran out: nothing is kept.
    if (HandOff* handOff = qirra::ThreadOwnedIfMade<HandOff>()) handOff->serial = 0;
  }
}

bool CWorkArea::TakeOverFromLastHandle(std::string_view table) {
  HandOff* kept = qirra::ThreadOwnedIfMade<HandOff>();
  if (kept == nullptr) return false;
  HandOff& handOff = *kept;
  if (handOff.serial == 0 || handOff.serial != lease_->serial() || handOff.table != table ||
      handOff.columns != table_.columns)
    return false;
  handOff.serial = 0;
  statements_ = std::move(handOff.statements);
  handOff.statements.Clear();
  columnUse_.Restore(handOff.projection);
  filter_ = std::move(handOff.filter);
  keptFilter_ = nullptr;
  lastField_ = handOff.lastField;
  return true;
}

int CWorkArea::LiveCount() noexcept { return liveAreas.load(); }

bool CWorkArea::Open(std::string_view dsn, std::string_view table) {
  Close();
  dsn_.clear();
  qirra::FileStamp registryStamp;
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn, &registryStamp);
  if (!source) return false;
  std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(*source);
  if (!credentials) return false;
  qirra::db::Lease lease =
      qirra::db::Acquire(*source, *credentials, qirra::db::OpenMode::kExisting);
  if (!lease) return false;
  // A table without columns is a missing one, unless reading them failed: the thread's note
  // says which (qirra/data_failure.h), and keeps what it said before when the table is there.
  AfxDataFailure noted = AfxLastDataFailure();
  AfxClearDataFailure();
  std::vector<std::string> columns = lease->KnownTableColumns(table);
  if (columns.empty()) {
    if (AfxLastDataFailure() == AfxDataFailure::kNone) AfxNoteDataFailure(AfxDataFailure::kNoTable);
    return false;
  }
  if (AfxLastDataFailure() == AfxDataFailure::kNone) AfxNoteDataFailure(noted);
  std::string rowId = lease->RowIdColumn(table, columns);
  if (rowId.empty()) return false;

  table_.name.assign(table);
  table_.quotedTable = qirra::db::QuoteIdentifier(table);
  SetShape(std::move(columns), std::move(rowId));
  parks_ = lease->driver() == qirra::db::Driver::kPostgresql;
  lease_ = std::move(lease);
  dsn_.assign(dsn);
  source_ = std::move(*source);
  registryStamp_ = registryStamp;
  TakeOverFromLastHandle(table);
  return true;
}

void CWorkArea::SetShape(std::vector<std::string> columns, std::string rowId) {
  ++shapes_;
  filter_ = qirra::ado::RowFilter();  // its shape refers to another list of columns
  keptFilter_ = nullptr;
  selected_ = false;
  lastField_ = -1;
  table_.columns = std::move(columns);
  table_.rowId = std::move(rowId);
  std::size_t n = table_.columns.size();
  current_.present = false;
  current_.values.assign(n, std::string());
  current_.nulls.assign(n, 0);
  current_.fetched.assign(n, 0);
  draft_.Reset(n);
  setColumns_.clear();
  columnUse_.Reset(n);
  statements_.Clear();
  memo_.Clear();
}

CWorkArea::ColumnsNow CWorkArea::ReadColumnsAgain() {
  if (!lease_) return ColumnsNow::kGone;
  std::vector<std::string> columns = lease_->TableColumns(table_.name);
  if (columns.empty()) return ColumnsNow::kGone;
  std::string rowId = lease_->RowIdColumn(table_.name, columns);
  if (rowId.empty()) return ColumnsNow::kGone;
  if (columns == table_.columns && rowId == table_.rowId) return ColumnsNow::kSame;

  // What refers to the old columns by index is kept by name across the new shape.
  std::vector<std::string> old = std::move(table_.columns);
  auto now = [&](int column) {
    return qirra::ado::FindColumn(columns, old[static_cast<std::size_t>(column)]);
  };
  qirra::ado::RowFilter filter = std::move(Filter());
  bool selected = selected_;
  for (int& column : filter.columns) {
    column = now(column);
    if (column < 0) selected = false;  // the selection named a column that is gone
  }
  filter.shape.clear();
  filter.shapeColumns.clear();
  bool present = current_.present;
  std::int64_t currentRowId = current_.rowId;
  qirra::ado::RowDraft::Kind kind = draft_.kind();
  std::vector<std::pair<int, std::string>> set;
  for (std::size_t i = 0; i < old.size() && kind != qirra::ado::RowDraft::Kind::kNone; ++i) {
    if (!draft_.IsSet(i)) continue;
    int column = now(static_cast<int>(i));
    if (column < 0) kind = qirra::ado::RowDraft::Kind::kNone;  // a value that cannot be stored
    set.emplace_back(column, draft_.value(i));
  }

  SetShape(std::move(columns), std::move(rowId));
  if (selected) {
    filter_ = std::move(filter);
    selected_ = true;
  }
  current_.present = present;
  current_.rowId = currentRowId;
  if (kind != qirra::ado::RowDraft::Kind::kNone) {
    draft_.Start(kind);
    for (const auto& [column, value] : set) draft_.Set(static_cast<std::size_t>(column), value);
  }
  return ColumnsNow::kChanged;
}

bool CWorkArea::ReachTableAtItsPath() {
  if (dsn_.empty()) return IsOpen();
  if (lease_ && !lease_->Replaced()) {
    // A handle made on another thread asks this thread's watcher from now on, as the
    // thread's other stamps do, rather than share that thread's descriptor.
    if (qirra::UntouchedSinceStampKeptHere(registryStamp_)) return true;
    // The registry was touched: only an entry that now reads otherwise moves the handle.
    qirra::FileStamp fresh;
    std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn_, &fresh);
    if (source && *source == source_) {
      registryStamp_ = fresh;
      return true;
    }
  }
  // Opened anew from the name: the table's shape there may differ. The connection to what was
  // at the path goes first, so that SQLite may close that database's log before the new file
  // is opened. A handle that cannot open keeps following, so that it reads a database put
  // back at the path.
  std::string dsn = std::move(dsn_);
  std::string table = std::move(table_.name);
  bool opened = Open(dsn, table);
  if (!opened) {
    dsn_ = std::move(dsn);
    table_.name = std::move(table);
  }
  return opened;
}

void CWorkArea::Park() {
  if (!parks_ || !lease_) return;
  parkedSerial_ = lease_->serial();
  lease_.Park();
}

void CWorkArea::Resume() {
  if (!lease_.parked()) return;
  if (!lease_.Resume()) {
    std::string dsn = std::move(dsn_);
    Close();
    dsn_ = std::move(dsn);  // followed at the next selection
    return;
  }
  // Statement pointers belong to the connection they were prepared on.
  if (lease_->serial() != parkedSerial_) statements_.Clear();
}

void CWorkArea::Close() {
  // Statement pointers belong to the connection: forgotten before it goes back to the pool.
  statements_.Clear();
  selected_ = false;
  current_.present = false;
  draft_.Drop();
  memo_.Clear();  // its rows are another table's
  keptFilter_ = nullptr;
  lease_.reset();
}

const std::string* CWorkArea::Field(std::string_view column) {
  if (!current_.present) return nullptr;
  // A caller reads the same field row after row: that column is tried first.
  int index = lastField_;
  auto sameAsLast = [&] {
    const std::string& last = table_.columns[static_cast<std::size_t>(index)];
    return (last.size() == column.size() &&
            qirra::ado::SameBytes(last.data(), column.data(), column.size())) ||
           qirra::ado::SameName(last, column);
  };
  if (index < 0 || !sameAsLast())
    index = lastField_ = qirra::ado::FindColumn(table_.columns, column);
  bool used = index >= 0 && Use(static_cast<std::size_t>(index));
  // A column the handle does not know, or a read that failed on a changed table: the table's
  // columns now decide.
  if (!used && (index < 0 || lease_->LastStatus() == qirra::db::Status::kNoTable) &&
      ReadColumnsAgain() == ColumnsNow::kChanged) {
    index = lastField_ = qirra::ado::FindColumn(table_.columns, column);
    used = index >= 0 && Use(static_cast<std::size_t>(index));
  }
  if (!used) return nullptr;
  return &current_.values[static_cast<std::size_t>(index)];
}

bool CWorkArea::Use(std::size_t column) {
  columnUse_.Mark(column);
  if (current_.fetched[column]) return true;
  qirra::db::Statement* byRowId = statements_.ByRowId(*lease_.get(), table_);
  if (byRowId == nullptr) return false;
  qirra::db::Statement& statement = *byRowId;
  statement.Reset();
  statement.BindInt(1, current_.rowId);
  if (statement.Step() == qirra::db::Status::kRow) {
    for (std::size_t i = 0; i < table_.columns.size(); ++i) {
      if (current_.fetched[i]) continue;
      int at = static_cast<int>(i + 1);
      current_.nulls[i] = statement.ColumnIsNull(at) ? 1 : 0;
      std::string_view text = statement.ColumnText(at);
      current_.values[i].assign(text.data() != nullptr ? text.data() : "", text.size());
      current_.fetched[i] = 1;
    }
  }
  statement.Reset();
  return current_.fetched[column] != 0;
}

void CWorkArea::ReadRow(qirra::db::Statement& statement, Row& row,
                        const std::vector<int>& columns) {
  std::size_t n = table_.columns.size();
  row.present = true;
  row.rowId = statement.ColumnInt(0);
  row.values.resize(n);
  row.nulls.resize(n);
  row.fetched.assign(n, 0);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    auto i = static_cast<std::size_t>(columns[k]);
    int at = static_cast<int>(k + 1);
    // Asked before the text is read: reading it as text may convert the value.
    row.nulls[i] = statement.ColumnIsNull(at) ? 1 : 0;
    std::string_view text = statement.ColumnText(at);
    row.values[i].assign(text.data() != nullptr ? text.data() : "", text.size());
    row.fetched[i] = 1;
  }
}
