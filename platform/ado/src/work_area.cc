// The table handle's life: opening on a pooled connection, the live-handle count.
#include "work_area.h"

#include <atomic>
#include <optional>

#include "sql_names.h"

namespace {

std::atomic<int> liveAreas{0};

}  // namespace

CWorkArea::CWorkArea() noexcept { ++liveAreas; }

CWorkArea::~CWorkArea() { --liveAreas; }

int CWorkArea::LiveCount() noexcept { return liveAreas.load(); }

bool CWorkArea::Open(std::string_view dsn, std::string_view table) {
  Close();
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn);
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

  table_.quotedTable = qirra::db::QuoteIdentifier(table);
  table_.columns = std::move(columns);
  table_.rowId = std::move(rowId);
  std::size_t n = table_.columns.size();
  current_.values.assign(n, std::string());
  current_.nulls.assign(n, 0);
  pendingValues_.assign(n, std::string());
  pendingSet_.assign(n, 0);
  lease_ = std::move(lease);
  return true;
}

void CWorkArea::Close() {
  // Statement pointers belong to the connection: forgotten before it goes back to the pool.
  selects_.clear();
  inserts_.clear();
  updates_.clear();
  select_ = nullptr;
  selected_ = false;
  current_.present = false;
  pending_ = Pending::kNone;
  lease_.reset();
}

const std::string* CWorkArea::Field(std::string_view column) const {
  if (!current_.present) return nullptr;
  int index = qirra::ado::FindColumn(table_.columns, column);
  if (index < 0) return nullptr;
  return &current_.values[static_cast<std::size_t>(index)];
}

qirra::db::Statement* CWorkArea::SelectStatement(const std::vector<int>& filterColumns) {
  for (const Prepared& prepared : selects_)
    if (prepared.columns == filterColumns) return prepared.statement;
  qirra::db::Statement* statement = lease_->Prepare(qirra::ado::SelectFrom(table_, filterColumns));
  if (statement != nullptr) selects_.push_back({filterColumns, statement});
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

void CWorkArea::ReadRow(qirra::db::Statement& statement, Row& row) {
  row.present = true;
  row.rowId = statement.ColumnInt(0);
  row.values.resize(table_.columns.size());
  row.nulls.resize(table_.columns.size());
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    int column = static_cast<int>(i + 1);
    // Asked before the text is read: reading it as text may convert the value.
    row.nulls[i] = statement.ColumnIsNull(column) ? 1 : 0;
    std::string_view text = statement.ColumnText(column);
    row.values[i].assign(text.data() != nullptr ? text.data() : "", text.size());
  }
}
