#include "model/row_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace zandrik {
namespace {

struct TextCase {
  std::string plugin;
  std::string menu;
  std::string filter;
};

class TextFormTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormTest, QuotesAndDoublesQuotes) {
  // A non-empty start shows that the call replaces the content and does not append to it.
  std::string filter = "left over";
  BuildRowFilter(filter, GetParam().plugin, GetParam().menu);
  EXPECT_EQ(filter, GetParam().filter);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TextFormTest,
    ::testing::Values(
        TextCase{"X", "7", "PLUGINNAME = 'X' and MENUID = '7'"},
        TextCase{"", "", "PLUGINNAME = '' and MENUID = ''"},
        TextCase{"O'BRIEN", "7", "PLUGINNAME = 'O''BRIEN' and MENUID = '7'"},
        TextCase{"''", "'", "PLUGINNAME = '''''' and MENUID = ''''"},
        TextCase{"X' or '1'='1", "7", "PLUGINNAME = 'X'' or ''1''=''1' and MENUID = '7'"},
        TextCase{"X", " 07 ", "PLUGINNAME = 'X' and MENUID = ' 07 '"},
        TextCase{"\x95\x5C", "7", "PLUGINNAME = '\x95\x5C' and MENUID = '7'"},
        TextCase{"\x81'", "7", "PLUGINNAME = '\x81''' and MENUID = '7'"},
        // C text: a value ends at its first NUL byte.
        TextCase{std::string("AB\0' or '", 9), "7", "PLUGINNAME = 'AB' and MENUID = '7'"},
        // Longer than a machine word: read eight bytes at a time, quotes and NULs anywhere.
        TextCase{"O'BRIEN'S PLUGIN", "12345678'9",
                 "PLUGINNAME = 'O''BRIEN''S PLUGIN' and MENUID = '12345678''9'"},
        TextCase{std::string("A'B\0'C'DEFGH", 12), std::string("1234567\0'", 9),
                 "PLUGINNAME = 'A''B' and MENUID = '1234567'"},
        TextCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "7",
                 "PLUGINNAME = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' and MENUID = '7'"},
        // The bytes after the last whole word: a quote or a NUL first, last, or beside the other.
        TextCase{"PLUGIN12'X", "7", "PLUGINNAME = 'PLUGIN12''X' and MENUID = '7'"},
        TextCase{"PLUGIN12ABCDEF'", "7", "PLUGINNAME = 'PLUGIN12ABCDEF''' and MENUID = '7'"},
        TextCase{std::string("PLUGIN12A\0'B", 12), "7",
                 "PLUGINNAME = 'PLUGIN12A' and MENUID = '7'"},
        TextCase{std::string("ABCDEFGH'\0'", 11), std::string("12345678\0", 9),
                 "PLUGINNAME = 'ABCDEFGH''' and MENUID = '12345678'"},
        TextCase{"ABCDEFGHIJKLMNO'", "1234567'9",
                 "PLUGINNAME = 'ABCDEFGHIJKLMNO''' and MENUID = '1234567''9'"}));

struct NumberCase {
  std::int32_t menu;
  std::string filter;
};

class NumberFormTest : public ::testing::TestWithParam<NumberCase> {};

// The number is quoted like a text, so 7 and "7" give the same condition. The text form does not
// normalise: " 07 " stays as written and is a different condition.
TEST_P(NumberFormTest, WritesTheMenuIdInDecimalBetweenQuotes) {
  std::string filter;
  BuildRowFilter(filter, "R", GetParam().menu);
  EXPECT_EQ(filter, GetParam().filter);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberFormTest,
    ::testing::Values(NumberCase{7, "PLUGINNAME = 'R' and MENUID = '7'"},
                      NumberCase{0, "PLUGINNAME = 'R' and MENUID = '0'"},
                      NumberCase{-3, "PLUGINNAME = 'R' and MENUID = '-3'"},
                      NumberCase{INT32_MIN, "PLUGINNAME = 'R' and MENUID = '-2147483648'"},
                      NumberCase{INT32_MAX, "PLUGINNAME = 'R' and MENUID = '2147483647'"}));

// The one-pass filter of an ASCII name is the filter of the upper-cased name, at every length
// around a machine word; any other name, and a filter without room, is left to the general path.
TEST(RowFilterTest, UpperCasingAsciiNameWritesTheFilterOfTheUpperCasedName) {
  const std::string letters = "abcDEFghiJKLmnoPQRstuVWxyz 0_9@[`{~";
  for (std::size_t length = 0; length <= letters.size(); ++length) {
    for (std::int32_t menu : {0, 7, -3, 12345678, INT32_MIN, INT32_MAX}) {
      std::string name = letters.substr(0, length);
      std::string upper = name;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      std::string expected;
      BuildRowFilter(expected, upper, menu);
      char out[128];
      std::fill(std::begin(out), std::end(out), 'x');
      ASSERT_EQ(WriteRowFilterUpperCasingAscii(out, sizeof out, name, menu), expected.size());
      EXPECT_EQ(std::string(out), expected) << name << " " << menu;
      // Exactly the room it asks for, and a byte less.
      std::string longest;
      BuildRowFilter(longest, upper, INT32_MIN);
      std::vector<char> exact(longest.size() + kRowFilterSlack);
      EXPECT_EQ(WriteRowFilterUpperCasingAscii(exact.data(), exact.size(), name, menu),
                expected.size());
      EXPECT_EQ(WriteRowFilterUpperCasingAscii(exact.data(), exact.size() - 1, name, menu), 0u);
    }
  }
  for (const std::string& other :
       {std::string("O'BRIEN"), std::string("PLUGIN12'"), std::string("AB\0C", 4),
        std::string("PLUGIN12ABCDE\0", 14), std::string("\x95\x5C"), std::string("PLUGIN1\xB0")}) {
    char out[128];
    EXPECT_EQ(WriteRowFilterUpperCasingAscii(out, sizeof out, other, 7), 0u) << other;
  }
}

TEST(RowFilterTest, ReusesTheBuffersMemory) {
  std::string filter;
  // 200 bytes is more than either filter needs, so a changed data pointer can only mean that the
  // string's memory was exchanged. The longer filter is built first, so that leftovers would show
  // in the shorter one.
  filter.reserve(200);
  const char* before = filter.data();
  BuildRowFilter(filter, "SOME PLUGIN", 123456);
  BuildRowFilter(filter, "ANOTHER", "7");
  EXPECT_EQ(filter.data(), before);
  EXPECT_EQ(filter, "PLUGINNAME = 'ANOTHER' and MENUID = '7'");  // nothing left of the longer one
}

}  // namespace
}  // namespace zandrik
