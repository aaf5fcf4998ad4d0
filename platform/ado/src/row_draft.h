// The row that a table handle is writing: a new row or a change of the current one, with the
// fields set so far, until it is written or dropped. Internal to qirra_ado; one handle's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qirra::ado {

class RowDraft {
 public:
  enum class Kind { kNone, kAdd, kEdit };

  // A table of `columns` columns; nothing started.
  void Reset(std::size_t columns) {
    kind_ = Kind::kNone;
    values_.assign(columns, std::string());
    set_.assign(columns, 0);
  }
  // Starts a row of `kind` with no field set; a row started before is dropped.
  void Start(Kind kind) {
    kind_ = kind;
    std::fill(set_.begin(), set_.end(), 0);
  }
  void Drop() { kind_ = Kind::kNone; }
  Kind kind() const { return kind_; }

  void Set(std::size_t column, std::string_view value) {
    values_[column].assign(value.data() != nullptr ? value.data() : "", value.size());
    set_[column] = 1;
  }
  bool IsSet(std::size_t column) const { return set_[column] != 0; }
  const std::string& value(std::size_t column) const { return values_[column]; }

 private:
  Kind kind_ = Kind::kNone;
  std::vector<std::string> values_;  // one per column
  std::vector<char> set_;            // one per column: set since the row was started
};

}  // namespace qirra::ado
