// Row selection on a table handle: the filter parsed, its values bound, one row read and the
// statement rewound at once, so no read snapshot stays open between calls.
#include <limits>

#include "work_area.h"

bool CWorkArea::Select(std::string_view filter) {
  pending_ = Pending::kNone;
  LearnProjection();
  current_.present = false;
  selected_ = false;
  if (!IsOpen() || !qirra::ado::ParseRowFilter(filter, table_.columns, filter_)) return false;
  selected_ = true;
  return Fetch(false, 0);
}

bool CWorkArea::MoveNext() {
  pending_ = Pending::kNone;
  if (!IsOpen() || !selected_ || !current_.present) return false;
  LearnProjection();
  std::int64_t after = current_.rowId;
  current_.present = false;
  if (after == std::numeric_limits<std::int64_t>::max()) return false;
  return Fetch(true, after + 1) && current_.present;
}

bool CWorkArea::Fetch(bool afterRowId, std::int64_t fromRowId) {
  qirra::db::Statement* select = SelectStatement(afterRowId);
  if (select == nullptr) {
    selected_ = false;
    return false;
  }
  qirra::db::Statement& statement = *select;
  statement.Reset();
  std::size_t n = filter_.columns.size();
  for (std::size_t i = 0; i < n; ++i)
    statement.BindText(static_cast<int>(i + 1), filter_.values[i]);
  if (afterRowId) statement.BindInt(static_cast<int>(n + 1), fromRowId);
  qirra::db::Status status = statement.Step();
  if (status == qirra::db::Status::kRow) ReadRow(statement, current_, projection_);
  statement.Reset();
  return status == qirra::db::Status::kRow || status == qirra::db::Status::kDone;
}
