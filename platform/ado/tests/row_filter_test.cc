/*
 * Checks which rows a filter text selects through a work area, and that reading filters leaves the
 * stored data alone. Each test stores rows with AddPermission, passes a filter to
 * _AdoGetRecordset, and then steps through or probes the selection with _AdoRcdIsEof, Field and
 * _AdoMoveNext. The grammar exercised here is column = 'literal' comparisons joined by and; a
 * filter outside it selects nothing, while an empty, blank or null one selects every row.
 */
#include <string>

#include "ado_fixture.h"

namespace qirra::ado::testing {
namespace {

// The rows every filter case runs against, in insertion order.
const char* const kPlugins[][2] = {
    {"X", "1"},
    {"O'BRIEN", "7"},
    {"\x95\x5c", "3"},  // a double-byte character whose trail byte is a backslash
    {"x'; DROP TABLE FUN_PERMISSIONS; --", "9"},
    {"REPORT", "7"},
    {"1", "1"},
};

// One filter and the rows it must select, used by the table below and by the sequence run on a
// single handle. The label names the case in a failure through SCOPED_TRACE.
struct FilterCase {
  const char* label;
  const char* filter;
  // PLUGINNAME of each selected row, in order ("" for nothing selected).
  std::vector<std::string> selected;
};

// An empty list covers two outcomes: a filter that the grammar refuses, and a valid one that
// matches no row, such as PLUGINNAME = 'x' against the stored X. Inside a literal two quotes stand
// for one, so 'O''BRIEN' selects O'BRIEN, while 'O'BRIEN' ends after the O and the leftover text
// is refused.
const FilterCase kFilterCases[] = {
    {"both keys", "PLUGINNAME = 'X' and MENUID = '1'", {"X"}},
    {"or is not in the grammar", "PLUGINNAME = 'x' OR '1'='1'", {}},
    {"or after a matching comparison", "PLUGINNAME = 'X' OR '1'='1'", {}},
    {"statement inside the literal",
     "PLUGINNAME = 'x''; DROP TABLE FUN_PERMISSIONS; --'",
     {"x'; DROP TABLE FUN_PERMISSIONS; --"}},
    {"statement outside the literal", "PLUGINNAME = 'x'; DROP TABLE FUN_PERMISSIONS; --", {}},
    {"doubled quote", "PLUGINNAME = 'O''BRIEN' and MENUID = '7'", {"O'BRIEN"}},
    {"lone quote inside", "PLUGINNAME = 'O'BRIEN' and MENUID = '7'", {}},
    {"trail byte 0x5C", "PLUGINNAME = '\x95\x5c' and MENUID = '3'", {"\x95\x5c"}},
    {"trail byte 0x5C before the closing quote", "PLUGINNAME = '\x95\x5c'", {"\x95\x5c"}},
    {"unknown column", "NOSUCH = 'X'", {}},
    {"unknown column after a known one", "PLUGINNAME = 'X' and NOSUCH = '1'", {}},
    {"names and keyword in any case", "pluginname = 'X' AND MenuId = '1'", {"X"}},
    {"and in mixed case, no space after the literal", "PLUGINNAME='X'aNd MENUID='1'", {"X"}},
    {"white space around every token", " \t PLUGINNAME\t=\r\n'X'  and  MENUID  =  '1' \n", {"X"}},
    {"and run into the column name", "PLUGINNAME = 'X' andMENUID = '1'", {}},
    {"dangling and", "PLUGINNAME = 'X' and", {}},
    {"unterminated literal", "PLUGINNAME = 'X", {}},
    {"unquoted value", "PLUGINNAME = X", {}},
    {"number value", "PLUGINNAME = 1", {}},
    {"double equals", "PLUGINNAME == 'X'", {}},
    {"other operator", "PLUGINNAME <> 'X'", {}},
    {"quoted column name", "\"PLUGINNAME\" = 'X'", {}},
    {"trailing semicolon", "PLUGINNAME = 'X';", {}},
    {"trailing text", "PLUGINNAME = 'X' 1", {}},
    {"parentheses", "(PLUGINNAME = 'X')", {}},
    {"value compared exactly", "PLUGINNAME = 'x'", {}},
    {"value compared exactly, with blanks", "PLUGINNAME = 'X '", {}},
    {"literal that is a column name", "PLUGINNAME = 'MENUID'", {}},
    {"column to column", "PLUGINNAME = MENUID", {}},
    {"same column twice", "MENUID = '7' and MENUID = '7'", {"O'BRIEN", "REPORT"}},
    {"contradiction", "MENUID = '7' and MENUID = '1'", {}},
    {"several rows in insertion order", "MENUID = '7'", {"O'BRIEN", "REPORT"}},
    {"empty filter selects every row",
     "",
     {"X", "O'BRIEN", "\x95\x5c", "x'; DROP TABLE FUN_PERMISSIONS; --", "REPORT", "1"}},
    {"blank filter selects every row",
     "  ",
     {"X", "O'BRIEN", "\x95\x5c", "x'; DROP TABLE FUN_PERMISSIONS; --", "REPORT", "1"}},
    {"and alone", "and", {}},
    {"comment", "-- PLUGINNAME = 'X'", {}},
};

TEST_P(AdoBackendTest, EachFilterSelectsExactlyWhatItsLiteralsSay) {
  Area area("perm");
  ASSERT_EQ(_AdoIsOpenArea(area), 1);
  // The expected lists rely on this order: MENUID = '7' must give O'BRIEN, stored second, before
  // REPORT, stored fifth.
  for (const auto& plugin : kPlugins) ASSERT_EQ(AddPermission(area, plugin[0], plugin[1], "5"), 1);
  auto raw = Raw();
  std::string before = raw->Dump();

  // All cases share one handle, so a refused filter must also drop the rows that the case before
  // it selected.
  for (const FilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.label);
    _AdoGetRecordset(area, c.filter, 1);
    std::vector<std::string> selected;
    // Six rows are stored, so ten steps are enough for a right selection; a cursor that never
    // reached its end would fail the comparison instead of looping forever.
    for (int guard = 0; _AdoRcdIsEof(area) == 0 && guard < 10; ++guard) {
      selected.push_back(Field(area, "PLUGINNAME"));
      _AdoMoveNext(area);
    }
    EXPECT_EQ(selected, c.selected);
  }
  // Some filters carry DROP TABLE inside or outside a literal; an equal dump shows that none of it
  // ran.
  EXPECT_EQ(raw->Dump(), before);
}

// A handle reads a filter of the shape it read last by matching the text around the literals;
// texts that share part of a shape, or hide one in a literal, must select as if each were the
// handle's first.
TEST_P(AdoBackendTest, FiltersOneAfterAnotherSelectAsIfEachWereTheFirst) {
  Area area("perm");
  for (const auto& plugin : kPlugins) ASSERT_EQ(AddPermission(area, plugin[0], plugin[1], "5"), 1);
  // The order matters, since the handle meets each text right after the one before it. In the
  // hidden case the doubled quotes make a single literal, X' and MENUID = '1, which is compared
  // with PLUGINNAME alone and matches no row, though the text looks like two comparisons.
  const FilterCase sequence[] = {
      {"a shape", "PLUGINNAME = 'X' and MENUID = '1'", {"X"}},
      {"the shape, a doubled quote", "PLUGINNAME = 'O''BRIEN' and MENUID = '7'", {"O'BRIEN"}},
      {"the shape and one more", "PLUGINNAME = 'O' and MENUID = '7' and MENUID = '7'", {}},
      {"the shape again", "PLUGINNAME = 'REPORT' and MENUID = '7'", {"REPORT"}},
      {"the shape and trailing text", "PLUGINNAME = 'REPORT' and MENUID = '7' OR '1'='1'", {}},
      {"the shape hidden in one literal", "PLUGINNAME = 'X'' and MENUID = ''1'", {}},
      {"the shape without its end", "PLUGINNAME = 'X' and MENUID = '1", {}},
      {"empty literals", "PLUGINNAME = '' and MENUID = ''", {}},
      {"another shape", "MENUID = '7'", {"O'BRIEN", "REPORT"}},
      {"the first shape once more", "PLUGINNAME = '1' and MENUID = '1'", {"1"}},
  };
  auto selectedBy = [](CWorkArea* handle, const char* filter) {
    _AdoGetRecordset(handle, filter, 1);
    std::vector<std::string> selected;
    for (int guard = 0; _AdoRcdIsEof(handle) == 0 && guard < 10; ++guard) {
      selected.push_back(Field(handle, "PLUGINNAME"));
      _AdoMoveNext(handle);
    }
    return selected;
  };
  for (const FilterCase& c : sequence) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(selectedBy(area, c.filter), c.selected);
    // This handle has read no filter itself, so both handles must agree on every case.
    Area fresh("perm");
    EXPECT_EQ(selectedBy(fresh, c.filter), c.selected);
  }
}

// A refused filter must not leave the previously selected row current, or a later edit could write
// to a row that the caller did not ask for.
TEST_P(AdoBackendTest, AFilterOutsideTheGrammarLeavesNoCurrentRow) {
  Area area("perm");
  ASSERT_EQ(AddPermission(area, "X", "1", "5"), 1);
  EXPECT_EQ(_AdoGetRecordset(area, "PLUGINNAME = 'X'", 1), 1);
  ASSERT_EQ(_AdoRcdIsEof(area), 0);
  EXPECT_EQ(_AdoGetRecordset(area, "PLUGINNAME = 'X' OR 1=1", 1), 0);
  EXPECT_EQ(_AdoRcdIsEof(area), 1);
  EXPECT_EQ(Field(area, "PLUGINNAME"), "<unread>");
  EXPECT_EQ(_AdoMoveNext(area), 0);
  EXPECT_EQ(_AdoEditRcd(area), 0);
  EXPECT_EQ(_AdoGetRecordset(area, nullptr, 1), 1);  // null reads as "": every row
  EXPECT_EQ(_AdoRcdIsEof(area), 0);
}

}  // namespace
}  // namespace qirra::ado::testing
