// The row filter: a conjunction of `COLUMN = 'text'` comparisons, parsed into column indexes
// and literal values that are then bound as parameters. The filter text never reaches SQL.
//
//   filter     := "" | comparison { "and" comparison }
//   comparison := COLUMN "=" "'" text "'"        ('' inside the literal is one ')
//
// White space may stand around every token; "and" is matched in any case; COLUMN is an
// identifier naming a column of the table (ASCII letters in any case). Literal bytes are
// code page 936 taken as they stand: no trail byte is 0x27, so the first lone quote byte ends
// the literal, and a trail byte 0x5C is no escape. Internal to qirra_ado.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qirra::ado {

struct RowFilter {
  std::vector<int> columns;  // indexes into the table's columns, in filter order
  // values[i] is the literal of comparison i, quotes undoubled. There may be more slots than
  // comparisons: they are kept, with their storage, for the next parse.
  std::vector<std::string> values;
  // The shape of the last text that parsed: the bytes before its first literal (up to and with
  // the opening quote), between each two literals and after the last, and its columns. A
  // text made of the same bytes around other literals parses the same way, so it is read by
  // matching these and scanning the literals alone. Empty: no shape yet.
  std::vector<std::string> shape;
  std::vector<int> shapeColumns;
};

// Parses `text` against `tableColumns` into `out`, reusing its storage. False, with `out`
// emptied, when the text is outside the grammar or names a column the table lacks. `out`
// must be used with one list of table columns (its shape refers to them): clear it for
// another.
bool ParseRowFilter(std::string_view text, const std::vector<std::string>& tableColumns,
                    RowFilter& out);

}  // namespace qirra::ado
