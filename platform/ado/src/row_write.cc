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
  // A column that the handle does not know may have been added since it learnt the columns.
  if (index < 0 && ReadColumnsAgain() == ColumnsNow::kChanged &&
      draft_.kind() != qirra::ado::RowDraft::Kind::kNone)
    index = qirra::ado::FindColumn(table_.columns, column);
  if (index < 0) return false;
  draft_.Set(static_cast<std::size_t>(index), value);
  return true;
}

bool CWorkArea::Write() {
  if (!IsOpen() || draft_.kind() == qirra::ado::RowDraft::Kind::kNone) return false;
  bool update = draft_.kind() == qirra::ado::RowDraft::Kind::kEdit;
  if (update && !current_.present) {
    draft_.Drop();
    return false;
  }
  qirra::db::Status status = WriteDraft(update);
  // Failed on a table that changed since the handle learnt its columns, so nothing was
  // written: once more on the columns it has now, unless a column that was set is gone (the
  // draft is then dropped).
  if (status == qirra::db::Status::kNoTable && ReadColumnsAgain() != ColumnsNow::kGone &&
      draft_.kind() != qirra::ado::RowDraft::Kind::kNone)
    status = WriteDraft(update);
  draft_.Drop();
  return status == qirra::db::Status::kOk;
}

qirra::db::Status CWorkArea::WriteDraft(bool update) {
  using qirra::db::Status;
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
  if (update && !changed) return Status::kOk;

  qirra::db::Statement* statement = statements_.Write(*lease_.get(), table_, update, setColumns_);
  if (statement == nullptr) return lease_->LastStatus();
  statement->Reset();
  for (std::size_t i = 0; i < setColumns_.size(); ++i)
    statement->BindText(static_cast<int>(i + 1),
                        draft_.value(static_cast<std::size_t>(setColumns_[i])));
  if (update) statement->BindInt(static_cast<int>(setColumns_.size() + 1), current_.rowId);
  Status status = WriteInTransaction(*statement, scratch_);
  if (status == Status::kOk) std::swap(current_, scratch_);
  return status;
}

qirra::db::Status CWorkArea::WriteInTransaction(qirra::db::Statement& statement, Row& written) {
  using qirra::db::Status;
  if (Status begun = lease_->Begin(true); begun != Status::kOk) {
    statement.Reset();
    lease_->Rollback();
    return begun == Status::kNoTable ? Status::kError : begun;
  }
  // The returned row is the row as stored; no row means the edited row is gone.
  Status status = statement.Step();
  if (status == Status::kRow) {
    ReadRow(statement, written, columnUse_.all());
    status = statement.Step() == Status::kDone ? Status::kOk : Status::kError;
  } else if (status == Status::kDone) {
    status = Status::kError;
  }
  statement.Reset();
  if (status == Status::kOk) {
    status = lease_->Commit();
    if (status == Status::kOk) return status;
    // Whether a failed commit stored anything is not known here: never written again.
    status = Status::kError;
  }
  lease_->Rollback();
  return status;
}
