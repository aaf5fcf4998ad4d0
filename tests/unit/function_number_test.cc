/*
 * Checks the arithmetic that joins a plug-in ID and a menu ID, both given as text, into one
 * function number, and the writing of such a number back as text. Each table row is used in both
 * directions. A separate test holds DecimalText against the C library's own output.
 */
#include "model/function_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace zandrik {
namespace {

struct Case {
  const char* pluginId;
  const char* menuId;
  std::int32_t number;
  const char* text;
};

class FunctionNumberTest : public ::testing::TestWithParam<Case> {};

TEST_P(FunctionNumberTest, PluginTimesHundredThousandPlusMenu) {
  const Case& c = GetParam();
  EXPECT_EQ(FunctionNumber(c.pluginId, c.menuId), c.number);
  EXPECT_EQ(FunctionNumberText(c.number), c.text);
}

// Different pairs can give one number: "1" with "100005" and "2" with "5" are both 200005. For the
// wrapped rows, 21475 × 100000 = 2147500000, less 2^32 is -2147467296; 42950 × 100000 =
// 4295000000, less 2^32 is 32704, positive again.
INSTANTIATE_TEST_SUITE_P(
    Ids, FunctionNumberTest,
    ::testing::Values(Case{"12", "7", 1200007, "1200007"}, Case{"", "7", 7, "7"},
                      Case{"0", "0", 0, "0"}, Case{"1", "100005", 200005, "200005"},
                      Case{"2", "5", 200005, "200005"}, Case{"1", "100000", 200000, "200000"},
                      Case{"-1", "0", -100000, "-100000"}, Case{"012", "07", 1200007, "1200007"},
                      // 21475 × 100000 is past 2^31: the sum wraps modulo 2^32.
                      Case{"21475", "0", -2147467296, "-2147467296"},
                      Case{"42950", "0", 32704, "32704"},
                      Case{"0", "2147483647", 2147483647, "2147483647"},
                      Case{"0", "-2147483648", INT32_MIN, "-2147483648"}));

TEST(DecimalTextTest, WritesAsPrintfDoes) {
  for (std::int32_t value : {0, 1, -1, 9, 10, 99999, -100000, INT32_MAX, INT32_MIN}) {
    // The longest text, "-2147483648", takes 11 characters and a terminator, so 16 bytes hold any
    // of the values.
    char expected[16];
    std::snprintf(expected, sizeof expected, "%d", value);
    EXPECT_EQ(DecimalText(value).view(), expected);
  }
}

}  // namespace
}  // namespace zandrik
