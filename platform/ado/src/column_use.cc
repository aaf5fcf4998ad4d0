/*
 * Narrows or widens the columns to read by comparing the marks left on the current row with the
 * projection it was read with, then clears the marks for the next row.
 */
#include "column_use.h"

#include <algorithm>
#include <utility>

namespace qirra::ado {

void ColumnUse::Reset(std::size_t columns) {
  all_.resize(columns);
  for (std::size_t i = 0; i < columns; ++i) all_[i] = static_cast<int>(i);
  projection_ = all_;
  inProjection_.assign(columns, 1);
  used_.assign(columns, 0);
  usedCount_ = 0;
  usedOutside_ = false;
  rowUsed_ = false;
}

void ColumnUse::Restore(std::vector<int> projection) {
  projection_ = std::move(projection);
  std::fill(inProjection_.begin(), inProjection_.end(), 0);
  for (int column : projection_) inProjection_[static_cast<std::size_t>(column)] = 1;
}

void ColumnUse::Learn() {
  if (!rowUsed_) return;
  // Equal counts with no mark outside mean equal sets: for projection {0, 2}, marks on 0 and 2
  // keep it, while 0 alone shrinks it to {0}.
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

}  // namespace qirra::ado
