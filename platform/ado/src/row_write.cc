// Writing a row of a table handle: an insert or an update by row id, one transaction each.
#include "sql_names.h"
#include "work_area.h"

bool CWorkArea::StartNew() {
  if (!IsOpen()) return false;
  draft_.Start(qirra::ado::RowDraft::Kind::kAdd);
  return true;
}

bool CWorkArea::StartEdit() {
  if (!IsOpen() || !current_.present) return false;
  draft_.Start(qirra::ado::RowDraft::Kind::kEdit);
  return true;
}

bool CWorkArea::SetField(std::string_view column, std::string_view value) {
  if (!IsOpen() || draft_.kind() == qirra::ado::RowDraft::Kind::kNone) return false;
  int index = qirra::ado::FindColumn(table_.columns, column);
  if (index < 0) return false;
  draft_.Set(static_cast<std::size_t>(index), value);
  return true;
}

bool CWorkArea::Write() {
  if (!IsOpen() || draft_.kind() == qirra::ado::RowDraft::Kind::kNone) return false;
  bool update = draft_.kind() == qirra::ado::RowDraft::Kind::kEdit;
  draft_.Drop();
  if (update && !current_.present) return false;

  setColumns_.clear();
  bool changed = false;
  for (std::size_t i = 0; i < table_.columns.size(); ++i) {
    if (!draft_.IsSet(i)) continue;
    setColumns_.push_back(static_cast<int>(i));
    if (!update) continue;
    // A column that cannot be read (the row is gone) counts as changed: the update then
    // finds no row and fails.
    if (!Use(i)) {
      changed = true;
      continue;
    }
    // A NULL is not the empty text: setting "" on it is a change.
    if (current_.nulls[i] || current_.values[i] != draft_.value(i)) changed = true;
  }
  // An edit that changes nothing writes nothing, so an unchanged catalogue leaves its rows
  // (and the database file) as they are.
  if (update && !changed) return true;

  qirra::db::Statement* statement = statements_.Write(*lease_.get(), table_, update, setColumns_);
  if (statement == nullptr) return false;
  statement->Reset();
  for (std::size_t i = 0; i < setColumns_.size(); ++i)
    statement->BindText(static_cast<int>(i + 1),
                        draft_.value(static_cast<std::size_t>(setColumns_[i])));
  if (update) statement->BindInt(static_cast<int>(setColumns_.size() + 1), current_.rowId);
  if (!WriteInTransaction(*statement, scratch_)) return false;
  std::swap(current_, scratch_);
  return true;
}

bool CWorkArea::WriteInTransaction(qirra::db::Statement& statement, Row& written) {
  using qirra::db::Status;
  if (lease_->Begin(true) != Status::kOk) {
    statement.Reset();
    lease_->Rollback();
    return false;
  }
  // The returned row is the row as stored; no row means the edited row is gone.
  bool ok = statement.Step() == Status::kRow;
  if (ok) {
    ReadRow(statement, written, columnUse_.all());
    ok = statement.Step() == Status::kDone;
  }
  statement.Reset();
  if (ok && lease_->Commit() == Status::kOk) return true;
  lease_->Rollback();
  return false;
}
