// Row selection on a table handle: the filter parsed, its values bound, one row read and the
// statement rewound at once, so no read snapshot stays open between calls. A selection asked
// again while the database has committed nothing is answered from the handle's memo.
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "work_area.h"

bool CWorkArea::Select(std::string_view filter) {
  draft_.Drop();
  LearnFromCurrentRow();
  current_.present = false;
  selected_ = false;
  if (!ReachTableAtItsPath()) return false;
  // A memo key made before the shape changes (a column relearnt below) is void.
  const unsigned shapes = shapes_;

  // The memo takes part only when it is not resting; the selection counts toward its rest.
  // It is asked before the filter is parsed: a text kept with its row gives its parse too.
  std::optional<qirra::db::MarkedRead> read;
  if (memo_.CountSelection()) {
    read.emplace(*lease_.get(), qirra::Memo::kSelections);
    if (read->marked()) {
      memo_.SetKey(filter, columnUse_.projection());
      qirra::ado::SelectionMemo::Found found;
      if (memo_.Find(read->mark(), &found)) {
        selected_ = true;
        TakeRemembered(found);
        keptFilter_ = found.filter();
        return true;
      }
    }
  }
  keptFilter_ = nullptr;  // the parse below rewrites filter_ whole
  // A column that the handle does not know may have been added since it learnt the columns.
  if (!qirra::ado::ParseRowFilter(filter, table_.columns, filter_) &&
      (ReadColumnsAgain() != ColumnsNow::kChanged ||
       !qirra::ado::ParseRowFilter(filter, table_.columns, filter_)))
    return false;
  selected_ = true;
  if (!read || !read->marked()) return Fetch(false, 0);
  if (!Fetch(false, 0)) return false;
  // A selection that found the table changed read another shape than the memo was asked for.
  if (shapes == shapes_ && read->NothingCommittedSinceMark()) Remember(read->mark());
  return true;
}

void CWorkArea::TakeRemembered(qirra::ado::SelectionMemo::Found& found) {
  current_.present = found.present;
  if (!found.present) return;
  current_.rowId = found.rowId;
  std::fill(current_.fetched.begin(), current_.fetched.end(), 0);
  for (int column : columnUse_.projection()) {
    auto i = static_cast<std::size_t>(column);
    std::string_view value;
    bool null = false;
    found.Next(&value, &null);
    current_.values[i].assign(value);
    current_.nulls[i] = null ? 1 : 0;
    current_.fetched[i] = 1;
  }
}

qirra::ado::RowFilter& CWorkArea::Filter() {
  if (keptFilter_ != nullptr) {
    qirra::ado::SelectionMemo::ReadFilter(std::exchange(keptFilter_, nullptr), filter_);
  }
  return filter_;
}

void CWorkArea::Remember(const qirra::db::CommitMark& mark) {
  memo_.Remember(mark, filter_, current_.present, current_.rowId, current_.values, current_.nulls);
}

bool CWorkArea::MoveNext() {
  draft_.Drop();
  if (!IsOpen() || !selected_ || !current_.present) return false;
  LearnFromCurrentRow();
  std::int64_t after = current_.rowId;
  current_.present = false;
  if (after == std::numeric_limits<std::int64_t>::max()) return false;
  return Fetch(true, after + 1) && current_.present;
}

bool CWorkArea::Fetch(bool afterRowId, std::int64_t fromRowId) {
  qirra::db::Status status = FetchOnce(afterRowId, fromRowId);
  // Failed on a table that changed since the handle learnt its columns: once more on the
  // columns it has now, when the selection still names only columns that are there.
  if (status == qirra::db::Status::kNoTable && ReadColumnsAgain() == ColumnsNow::kChanged &&
      selected_)
    status = FetchOnce(afterRowId, fromRowId);
  if (status == qirra::db::Status::kRow || status == qirra::db::Status::kDone) return true;
  selected_ = false;
  return false;
}

qirra::db::Status CWorkArea::FetchOnce(bool afterRowId, std::int64_t fromRowId) {
  const qirra::ado::RowFilter& filter = Filter();
  qirra::db::Statement* select = statements_.Select(*lease_.get(), table_, filter.columns,
                                                    columnUse_.projection(), afterRowId);
  if (select == nullptr) return lease_->LastStatus();
  qirra::db::Statement& statement = *select;
  statement.Reset();
  std::size_t n = filter.columns.size();
  for (std::size_t i = 0; i < n; ++i) statement.BindText(static_cast<int>(i + 1), filter.values[i]);
  if (afterRowId) statement.BindInt(static_cast<int>(n + 1), fromRowId);
  qirra::db::Status status = statement.Step();
  if (status == qirra::db::Status::kRow) ReadRow(statement, current_, columnUse_.projection());
  statement.Reset();
  return status;
}
