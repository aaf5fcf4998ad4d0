// The table handle's life: opening on a pooled connection, the live-handle count.
#include "work_area.h"

#include <atomic>
#include <optional>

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
  std::vector<PreparedSelect> selects;
  std::vector<Prepared> inserts;
  std::vector<Prepared> updates;
  qirra::db::Statement* byRowId = nullptr;
  std::vector<int> projection;
  qirra::ado::RowFilter filter;
  int lastField = -1;
};

namespace {
thread_local CWorkArea::HandOff t_handOff;
}  // namespace

CWorkArea::CWorkArea() noexcept { ++liveAreas; }

CWorkArea::~CWorkArea() {
  HandOverToNextHandle();
  --liveAreas;
}

void CWorkArea::HandOverToNextHandle() noexcept {
  if (!lease_ || table_.columns.empty()) return;
  try {
    HandOff& handOff = t_handOff;
    handOff.serial = 0;
    // The handle is going: what it holds is moved, not copied.
    handOff.table = std::move(table_.name);
    handOff.columns = std::move(table_.columns);
    handOff.selects = std::move(selects_);
    handOff.inserts = std::move(inserts_);
    handOff.updates = std::move(updates_);
    handOff.byRowId = byRowId_;
    handOff.projection = std::move(projection_);
    handOff.filter = std::move(filter_);
    handOff.lastField = lastField_;
    handOff.serial = lease_->serial();
  } catch (...) {
    t_handOff.serial = 0;  // memory ran out: nothing is kept
  }
}

bool CWorkArea::TakeOverFromLastHandle(std::string_view table) {
  HandOff& handOff = t_handOff;
  if (handOff.serial == 0 || handOff.serial != lease_->serial() || handOff.table != table ||
      handOff.columns != table_.columns)
    return false;
  handOff.serial = 0;
  selects_ = std::move(handOff.selects);
  inserts_ = std::move(handOff.inserts);
  updates_ = std::move(handOff.updates);
  byRowId_ = handOff.byRowId;
  projection_ = handOff.projection;
  filter_ = std::move(handOff.filter);
  lastField_ = handOff.lastField;
  std::fill(inProjection_.begin(), inProjection_.end(), 0);
  for (int column : projection_) inProjection_[static_cast<std::size_t>(column)] = 1;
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
  std::vector<std::string> columns = lease->TableColumns(table);
  if (columns.empty()) return false;
  std::string rowId = lease->RowIdColumn(table, columns);
  if (rowId.empty()) return false;

  filter_ = qirra::ado::RowFilter();  // its shape refers to another table's columns
  lastField_ = -1;
  table_.name.assign(table);
  table_.quotedTable = qirra::db::QuoteIdentifier(table);
  table_.columns = std::move(columns);
  table_.rowId = std::move(rowId);
  std::size_t n = table_.columns.size();
  current_.values.assign(n, std::string());
  current_.nulls.assign(n, 0);
  current_.fetched.assign(n, 0);
  pendingValues_.assign(n, std::string());
  pendingSet_.assign(n, 0);
  allColumns_.resize(n);
  for (std::size_t i = 0; i < n; ++i) allColumns_[i] = static_cast<int>(i);
  projection_ = allColumns_;
  inProjection_.assign(n, 1);
  used_.assign(n, 0);
  usedCount_ = 0;
  usedOutside_ = false;
  rowUsed_ = false;
  lease_ = std::move(lease);
  dsn_.assign(dsn);
  source_ = std::move(*source);
  registryStamp_ = registryStamp;
  TakeOverFromLastHandle(table);
  return true;
}

bool CWorkArea::Follow() {
  if (dsn_.empty()) return IsOpen();
  if (lease_ && !lease_->Replaced()) {
    if (qirra::Unchanged(registryStamp_)) return true;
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

void CWorkArea::Close() {
  // Statement pointers belong to the connection: forgotten before it goes back to the pool.
  selects_.clear();
  inserts_.clear();
  updates_.clear();
  lastSelect_ = 0;
  byRowId_ = nullptr;
  selected_ = false;
  current_.present = false;
  pending_ = Pending::kNone;
  memo_.Clear();  // its rows are another table's
  lease_.reset();
}

const std::string* CWorkArea::Field(std::string_view column) {
  if (!current_.present) return nullptr;
  // A caller reads the same field row after row: that column is tried first.
  int index = lastField_;
  if (index < 0 || !qirra::ado::SameName(table_.columns[static_cast<std::size_t>(index)], column))
    index = lastField_ = qirra::ado::FindColumn(table_.columns, column);
  if (index < 0 || !Use(static_cast<std::size_t>(index))) return nullptr;
  return &current_.values[static_cast<std::size_t>(index)];
}

bool CWorkArea::Use(std::size_t column) {
  if (!used_[column]) {
    used_[column] = 1;
    ++usedCount_;
    if (!inProjection_[column]) usedOutside_ = true;
  }
  rowUsed_ = true;
  if (current_.fetched[column]) return true;
  if (byRowId_ == nullptr) byRowId_ = lease_->Prepare(qirra::ado::SelectByRowId(table_));
  if (byRowId_ == nullptr) return false;
  qirra::db::Statement& statement = *byRowId_;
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

void CWorkArea::LearnProjection() {
  if (!current_.present || !rowUsed_) return;
  if (!usedOutside_ && usedCount_ == projection_.size()) {
    // The row was used as the one before it: the projection stands.
    for (int column : projection_) used_[static_cast<std::size_t>(column)] = 0;
  } else {
    projection_.clear();
    for (std::size_t i = 0; i < used_.size(); ++i) {
      if (used_[i]) projection_.push_back(static_cast<int>(i));
      inProjection_[i] = used_[i];
      used_[i] = 0;
    }
  }
  usedCount_ = 0;
  usedOutside_ = false;
  rowUsed_ = false;
}

qirra::db::Statement* CWorkArea::SelectStatement(bool afterRowId) {
  auto fits = [&](const PreparedSelect& prepared) {
    return prepared.afterRowId == afterRowId && prepared.filter == filter_.columns &&
           prepared.projection == projection_;
  };
  // A handle mostly selects as it selected last.
  if (lastSelect_ < selects_.size() && fits(selects_[lastSelect_]))
    return selects_[lastSelect_].statement;
  for (std::size_t i = 0; i < selects_.size(); ++i) {
    if (fits(selects_[i])) {
      lastSelect_ = i;
      return selects_[i].statement;
    }
  }
  qirra::db::Statement* statement =
      lease_->Prepare(qirra::ado::SelectFrom(table_, filter_.columns, projection_, afterRowId));
  if (statement == nullptr) return nullptr;
  selects_.push_back({filter_.columns, projection_, afterRowId, statement});
  lastSelect_ = selects_.size() - 1;
  return statement;
}

qirra::db::Statement* CWorkArea::WriteStatement(bool update, const std::vector<int>& setColumns) {
  std::vector<Prepared>& cache = update ? updates_ : inserts_;
  for (const Prepared& prepared : cache)
    if (prepared.columns == setColumns) return prepared.statement;
  qirra::db::Statement* statement =
      lease_->Prepare(update ? qirra::ado::UpdateRow(table_, setColumns)
                             : qirra::ado::InsertRow(table_, setColumns));
  if (statement != nullptr) cache.push_back({setColumns, statement});
  return statement;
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
