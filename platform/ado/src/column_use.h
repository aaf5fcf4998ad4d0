// Which columns a table handle's selections read, learnt from the use of the rows it selected:
// the columns that the use of one row read (fields asked for, fields of an edit written) are
// the ones that the next rows are read with. A handle starts reading every column; a caller
// that asks for the same fields row after row so reads no more than it uses. Internal to
// qirra_ado; one handle's, used by one thread.
#pragma once

#include <cstddef>
#include <vector>

namespace qirra::ado {

class ColumnUse {
 public:
  // A table of `columns` columns: selections read every one.
  void Reset(std::size_t columns);
  // Selections read `projection` (ascending column indexes of the same table), as a handle that
  // used the table before learnt.
  void Restore(std::vector<int> projection);
  // The columns that selections read now, ascending; and every column, 0 ... n-1.
  const std::vector<int>& projection() const { return projection_; }
  const std::vector<int>& all() const { return all_; }

  // `column` of the current row was used.
  void Mark(std::size_t column) {
    if (!used_[column]) {
      used_[column] = 1;
      ++usedCount_;
      if (!inProjection_[column]) usedOutside_ = true;
    }
    rowUsed_ = true;
  }
  // Before a selection moves to another row: the columns that the use of the row read become
  // the projection, when some column of it was used. A row that was not used teaches nothing.
  void Learn();

 private:
  std::vector<int> all_;
  std::vector<int> projection_;
  std::vector<char> inProjection_;  // one per column: in projection_
  std::vector<char> used_;          // one per column: used from the current row
  std::size_t usedCount_ = 0;       // columns set in used_
  bool usedOutside_ = false;        // a column outside projection_ was used
  bool rowUsed_ = false;            // some column of the current row was used
};

}  // namespace qirra::ado
