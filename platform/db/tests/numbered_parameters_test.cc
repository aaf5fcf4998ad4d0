/*
 * Runs NumberParameters over a table of SQL texts and compares both the rewritten text and the
 * number of marks it reports. Question marks become $1, $2 and so on from left to right, while
 * those inside literals, quoted identifiers and comments stay and take no number.
 */
#include "numbered_parameters.h"

#include <gtest/gtest.h>

namespace qirra::db::detail {
namespace {

struct NumberingCase {
  const char* label;
  const char* sql;
  const char* numbered;
  int count;
};

const NumberingCase kCases[] = {
    {"none", "SELECT 1", "SELECT 1", 0},
    {"in order", "SELECT a FROM t WHERE a = ? AND b >= ?",
     "SELECT a FROM t WHERE a = $1 AND b >= $2", 2},
    {"adjacent", "VALUES (?,?,?)", "VALUES ($1,$2,$3)", 3},
    {"in a literal", "SELECT '?', ? FROM t", "SELECT '?', $1 FROM t", 1},
    {"doubled quote in a literal", "SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
    {"in a quoted identifier", "SELECT \"a?\"\"b?\" FROM t WHERE x = ?",
     "SELECT \"a?\"\"b?\" FROM t WHERE x = $1", 1},
    {"in a line comment", "SELECT ? -- why?\n, ?", "SELECT $1 -- why?\n, $2", 2},
    {"in a block comment", "SELECT /* ? */ ?", "SELECT /* ? */ $1", 1},
    {"unterminated literal", "SELECT ?, 'a?", "SELECT $1, 'a?", 1},
    {"ten and more", "?,?,?,?,?,?,?,?,?,?,?", "$1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11", 11},
    {"code page 936 bytes stay", "SELECT '\x95\x5c?' , ?", "SELECT '\x95\x5c?' , $1", 1},
};

TEST(NumberParameters, NumbersEachMarkOutsideQuotesAndComments) {
  for (const NumberingCase& c : kCases) {
    SCOPED_TRACE(c.label);
    // Starts at a value no case expects, so the case without marks also proves that 0 is written.
    int count = -1;
    EXPECT_EQ(NumberParameters(c.sql, &count), c.numbered);
    EXPECT_EQ(count, c.count);
  }
}

}  // namespace
}  // namespace qirra::db::detail
