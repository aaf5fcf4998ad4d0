// The selection memo on its own: what it keeps is found again under the same mark and the
// same key only, as many selections as it holds, and it starts over or rests when it is full.
#include "selection_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qirra::ado {
namespace {

// Marks are written by backends only; this makes test ones.
struct Marks : db::Connection {
  static db::CommitMark Make(std::uint64_t n) {
    db::CommitMark mark;
    WriteMark(&mark, &n, sizeof n);
    return mark;
  }
};

// A selection: its filter's text, what that text parsed into, and the columns read.
struct Key {
  std::string text;
  std::vector<int> columns;
  std::vector<std::string> values;
  std::vector<int> projection;
};

// Selections that differ in one part each, so that no two keys may share a row.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = [] {
    std::vector<Key> all = {
        {"P = 'REPORT' and M = '7'", {1, 3}, {"REPORT", "7"}, {5}},
        {"P = 'REPORT7' and M = ''", {1, 3}, {"REPORT7", ""}, {5}},
        {"P = 'REPORT' and M = '8'", {1, 3}, {"REPORT", "8"}, {5}},
        {"M = '7' and P = 'REPORT'", {3, 1}, {"7", "REPORT"}, {5}},  // another order
        {"P = 'REPORT' and M = '7'", {1, 3}, {"REPORT", "7"}, {4, 5}},
        {"P = 'REPORT' and M = '7'", {1, 3}, {"REPORT", "7"}, {}},
        {"P='REPORT' and M='7'", {1, 3}, {"REPORT", "7"}, {5}},  // the same parse, spelt otherwise
        {"", {}, {}, {5}},
        {std::string("P = 'A\0B'", 10), {1}, {std::string("A\0B", 3)}, {5}},
        {std::string("P = 'A\0C'", 10), {1}, {std::string("A\0C", 3)}, {5}},
        {"P = 'a longer literal than a machine word'",
         {1},
         {"a longer literal than a machine word"},
         {0, 1, 2, 3, 4, 5}},
    };
    // Enough more for the slots to grow several times.
    for (int i = 0; i < 100; ++i) {
      std::string plugin = "P";
      plugin += std::to_string(i);  // appended: GCC 12 warns wrongly of overlapping copies in a sum
      std::string text = "P = '";
      text += plugin;
      text += "' and M = '7'";
      all.push_back({text, {1, 3}, {plugin, "7"}, {5}});
    }
    return all;
  }();
  return keys;
}

std::vector<std::string> RowValues(std::size_t index) {
  std::vector<std::string> values(6);
  for (std::size_t c = 0; c < values.size(); ++c)
    values[c] = "row " + std::to_string(index) + " column " + std::to_string(c);
  return values;
}

std::vector<char> RowNulls(std::size_t index) {
  std::vector<char> nulls(6, 0);
  nulls[index % 6] = 1;
  return nulls;
}

RowFilter FilterOf(const Key& key) {
  RowFilter filter;
  filter.columns = key.columns;
  filter.values = key.values;
  return filter;
}

void Remember(SelectionMemo& memo, const db::CommitMark& mark, std::size_t index) {
  const Key& key = Keys()[index];
  memo.SetKey(key.text, key.projection);
  // Even rows: a row found; odd ones: none.
  memo.Remember(mark, FilterOf(key), index % 2 == 0, static_cast<std::int64_t>(100 + index),
                RowValues(index), RowNulls(index));
}

// What Find gives for key `index`: "<none kept>", "<no row>", or the row id and its values;
// the filter it gives back must be the key's parse (value slots beyond it may stay).
std::string Found(SelectionMemo& memo, const db::CommitMark& mark, std::size_t index) {
  const Key& key = Keys()[index];
  memo.SetKey(key.text, key.projection);
  SelectionMemo::Found found;
  if (!memo.Find(mark, &found)) return "<none kept>";
  std::string text = found.present ? std::to_string(found.rowId) : "<no row>";
  for (std::size_t k = 0; found.present && k < key.projection.size(); ++k) {
    std::string_view value;
    bool null = false;
    found.Next(&value, &null);
    text += (null ? " null:" : " ") + std::string(value);
  }
  RowFilter filter;
  filter.values.assign(3, "stale");
  SelectionMemo::ReadFilter(found.filter(), filter);
  EXPECT_EQ(filter.columns, key.columns) << index;
  filter.values.resize(key.columns.size());
  EXPECT_EQ(filter.values, key.values) << index;
  return text;
}

std::string Expected(std::size_t index) {
  if (index % 2 != 0) return "<no row>";
  std::string text = std::to_string(100 + index);
  for (int column : Keys()[index].projection) {
    auto c = static_cast<std::size_t>(column);
    text += (RowNulls(index)[c] ? " null:" : " ") + RowValues(index)[c];
  }
  return text;
}

TEST(SelectionMemoTest, EachSelectionFindsItsOwnRowUnderItsMarkOnly) {
  SelectionMemo memo;
  const db::CommitMark mark = Marks::Make(1);
  for (std::size_t i = 0; i < Keys().size(); ++i) {
    EXPECT_EQ(Found(memo, mark, i), "<none kept>") << i;
    Remember(memo, mark, i);
  }
  for (std::size_t i = 0; i < Keys().size(); ++i) EXPECT_EQ(Found(memo, mark, i), Expected(i)) << i;
  // Another mark: nothing is given, and keeping a row under it drops what the old one held.
  const db::CommitMark later = Marks::Make(2);
  EXPECT_EQ(Found(memo, later, 0), "<none kept>");
  Remember(memo, later, 2);
  EXPECT_EQ(Found(memo, later, 2), Expected(2));
  EXPECT_EQ(Found(memo, later, 0), "<none kept>");
  EXPECT_EQ(Found(memo, mark, 2), "<none kept>");

  memo.Clear();
  EXPECT_EQ(Found(memo, later, 2), "<none kept>");
}

TEST(SelectionMemoTest, ASelectionKeptAgainGivesItsNewRow) {
  SelectionMemo memo;
  const db::CommitMark mark = Marks::Make(1);
  Remember(memo, mark, 0);
  const Key& key = Keys()[0];
  memo.SetKey(key.text, key.projection);
  memo.Remember(mark, FilterOf(key), true, 7, std::vector<std::string>(6, "new"),
                std::vector<char>(6, 0));
  EXPECT_EQ(Found(memo, mark, 0), "7 new");
}

TEST(SelectionMemoTest, AFullMemoStartsOverOrRestsWhenNothingWasAskedAgain) {
  const db::CommitMark mark = Marks::Make(1);
  // kMaxRows selections kept (none with a row), and one of them asked for again or not.
  auto fill = [&](SelectionMemo& memo, bool askAgain) {
    RowFilter filter;
    filter.columns = {1};
    filter.values = {""};
    const std::vector<int> projection = {5};
    std::string text;
    for (std::size_t i = 0; i < SelectionMemo::kMaxRows; ++i) {
      filter.values[0] = std::to_string(i);
      text = "P = '" + filter.values[0] + "'";
      memo.SetKey(text, projection);
      memo.Remember(mark, filter, false, 0, {}, {});
    }
    text = "P = '0'";
    memo.SetKey(text, projection);
    SelectionMemo::Found found;
    if (askAgain) {
      ASSERT_TRUE(memo.Find(mark, &found));
    }
  };

  SelectionMemo asked;
  fill(asked, true);
  Remember(asked, mark, 0);  // the memo starts over, and keeps this one
  EXPECT_TRUE(asked.CountSelection());
  EXPECT_EQ(Found(asked, mark, 0), Expected(0));

  SelectionMemo unasked;
  fill(unasked, false);
  Remember(unasked, mark, 0);  // starts over and rests: nothing is kept
  EXPECT_EQ(Found(unasked, mark, 0), "<none kept>");
  for (std::size_t i = 0; i < SelectionMemo::kRestSelections; ++i)
    ASSERT_FALSE(unasked.CountSelection()) << i;
  EXPECT_TRUE(unasked.CountSelection());
}

}  // namespace
}  // namespace qirra::ado
