// The row-filter grammar. Two texts are read one after the other by one RowFilter, as a table
// handle reads them: the second is read by the fast path when it has the first one's shape,
// and must give exactly what a fresh parse gives. A text that parses is written out again
// with the library's own quoting and must parse to the same columns and values; the filter
// that the library builds for any plug-in name and menu id must select exactly those two.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "model/permission_table.h"
#include "model/row_filter.h"
#include "row_filter.h"

namespace {

using qirra::ado::ParseRowFilter;
using qirra::ado::RowFilter;

const std::vector<std::string>& Columns() {
  static const std::vector<std::string> columns = {
      zandrik::kColumnPluginId, zandrik::kColumnPluginName, zandrik::kColumnPluginDescription,
      zandrik::kColumnMenuId,   zandrik::kColumnMenuName,   zandrik::kColumnWorkflowId};
  return columns;
}

// What a parse gives: whether it parsed, and each comparison's column and value.
struct Outcome {
  bool parsed;
  std::vector<int> columns;
  std::vector<std::string> values;
  bool operator==(const Outcome&) const = default;
};

Outcome Parse(const std::string& text, RowFilter& filter) {
  Outcome outcome{ParseRowFilter(text, Columns(), filter), filter.columns, {}};
  FUZZ_CHECK(outcome.parsed || filter.columns.empty());
  FUZZ_CHECK(filter.values.size() >= filter.columns.size());
  outcome.values.assign(filter.values.begin(),
                        filter.values.begin() + static_cast<std::ptrdiff_t>(filter.columns.size()));
  return outcome;
}

Outcome Fresh(const std::string& text) {
  RowFilter filter;
  return Parse(text, filter);
}

// The comparisons written out again, each value quoted by the library's rule.
std::string WriteOut(const Outcome& outcome) {
  std::string text;
  for (std::size_t i = 0; i < outcome.columns.size(); ++i) {
    if (i > 0) text += " AND ";
    text += Columns()[static_cast<std::size_t>(outcome.columns[i])];
    text += "=";
    zandrik::AppendQuoted(text, outcome.values[i]);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string first = input.ConsumeRandomLengthString(512);
  std::string second = input.ConsumeRandomLengthString(512);
  std::string third = input.ConsumeRemainingBytesAsString();

  RowFilter reused;
  Outcome firstOutcome = Parse(first, reused);
  FUZZ_CHECK(firstOutcome == Fresh(first));
  FUZZ_CHECK(Parse(second, reused) == Fresh(second));
  FUZZ_CHECK(Parse(third, reused) == Fresh(third));
  FUZZ_CHECK(Parse(first, reused) == firstOutcome);

  // Values with a NUL cannot be written as C text; the library's quoting stops at a NUL.
  bool nulInValue = false;
  for (const std::string& value : firstOutcome.values)
    nulInValue = nulInValue || value.find('\0') != std::string::npos;
  if (firstOutcome.parsed && !nulInValue) FUZZ_CHECK(Fresh(WriteOut(firstOutcome)) == firstOutcome);

  // The library's own filter for a plug-in name and a menu id (C text: up to a NUL).
  std::string name = second.substr(0, second.find('\0'));
  std::string menuId = third.substr(0, third.find('\0'));
  std::string built;
  zandrik::BuildRowFilter(built, name, menuId);
  const int pluginName = 1, menu = 3;
  const Outcome expected{true, {pluginName, menu}, {name, menuId}};
  FUZZ_CHECK(Fresh(built) == expected);
  FUZZ_CHECK(Parse(built, reused) == expected);
  return 0;
}
