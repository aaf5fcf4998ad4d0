/*
 * Runs a table of texts through DecimalValue and compares each result with the number beside it.
 * The suite makes one test of each Case, so a failing text does not hide the others.
 */
#include "model/decimal_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zandrik {
namespace {

struct Case {
  std::string text;
  std::int32_t value;
};

class DecimalValueTest : public ::testing::TestWithParam<Case> {};

TEST_P(DecimalValueTest, ReadsTheLeadingNumber) {
  // The text is printed in quotes so that leading blanks show in a failure.
  EXPECT_EQ(DecimalValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// "- 1" gives 0 because a digit must follow the sign directly. The literal after \xA1\xA1 is
// split, or the hex escape would take in the 5. The NUL case passes its length, 3, so that the 9
// is in the string.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalValueTest,
    ::testing::Values(Case{"", 0}, Case{"abc", 0}, Case{" 0", 0}, Case{"12", 12}, Case{"12abc", 12},
                      Case{" -3", -3}, Case{"+7", 7}, Case{"\t\n\v\f\r 5", 5}, Case{"-", 0},
                      Case{"+-1", 0}, Case{"- 1", 0}, Case{"1 2", 1}, Case{"007", 7},
                      Case{"1200007", 1200007}, Case{"999999999", 999999999},
                      Case{"1000000000", 1000000000}, Case{"12345678x", 12345678},
                      Case{"\xA1\xA1"
                           "5",
                           0},
                      Case{std::string("5\0"
                                       "9",
                                       3),
                           5},
                      // The 32-bit range and beyond it: clamped, never wrapped.
                      Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
                      Case{"2147483648", INT32_MAX}, Case{"-2147483649", INT32_MIN},
                      Case{"4294967296", INT32_MAX}, Case{"4294967297", INT32_MAX},
                      Case{"-4294967296", INT32_MIN},
                      Case{"99999999999999999999999999999", INT32_MAX},
                      Case{"000000000000000000000000000042", 42}));

}  // namespace
}  // namespace zandrik
