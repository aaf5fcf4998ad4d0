#include "model/cp936_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zandrik {
namespace {

// std::string rather than const char*, so that the cases with an embedded zero byte keep their
// full length.
struct UpperCase {
  std::string in;
  std::string out;
};

class UpperCaseTest : public ::testing::TestWithParam<UpperCase> {};

TEST_P(UpperCaseTest, ChangesOnlySingleByteAsciiLetters) {
  CString text(GetParam().in);
  UpperCaseInPlace(text);
  // Compared as std::string, by length and content, so bytes behind an embedded zero count as
  // well.
  EXPECT_EQ(std::string(text.View()), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UpperCaseTest,
    ::testing::Values(
        UpperCase{"", ""}, UpperCase{"report", "REPORT"}, UpperCase{"Az09_-'{}`@[", "AZ09_-'{}`@["},
        UpperCase{"\x81\x61x", "\x81\x61X"},  // trail byte a kept
        UpperCase{"\xFE\x7A", "\xFE\x7A"},    // last lead byte
        UpperCase{"\x80"
                  "a",
                  "\x80"
                  "A"},  // 0x80 is no lead byte
        UpperCase{"\xFF"
                  "a",
                  "\xFF"
                  "A"},  // nor is 0xFF
        UpperCase{"a\xB1\xA8"
                  "b\xB1",
                  "A\xB1\xA8"
                  "B\xB1"},  // cut lead byte
        UpperCase{"\x81\x81"
                  "a",
                  "\x81\x81"
                  "A"},  // trail that looks like a lead
        UpperCase{"\x95\x5C"
                  "x",
                  "\x95\x5C"
                  "X"},
        UpperCase{std::string("a\0b", 3), std::string("A\0B", 3)},
        // Longer than a machine word: ASCII runs are done eight bytes at once.
        UpperCase{"abcdefgh`az{AZ@[xyz", "ABCDEFGH`AZ{AZ@[XYZ"},
        UpperCase{"abcdefg\x81"
                  "abcdefghi",
                  "ABCDEFG\x81"
                  "aBCDEFGHI"},  // a lead byte ends a word, its trail kept
        UpperCase{"abcdefgh\xB1"
                  "abcdefgh",
                  "ABCDEFGH\xB1"
                  "aBCDEFGH"},
        // Upper case already, but for one letter: in a whole word, or after it.
        UpperCase{"PLUGIN12345_XYZ", "PLUGIN12345_XYZ"}, UpperCase{"PLUGINz1", "PLUGINZ1"},
        UpperCase{"PLUGIN12a", "PLUGIN12A"}, UpperCase{"PLUGIN\xB1\x61", "PLUGIN\xB1\x61"},
        UpperCase{"@[`{\x7F", "@[`{\x7F"},
        UpperCase{std::string("abcdefgh\0ijklmnop", 17), std::string("ABCDEFGH\0IJKLMNOP", 17)}));

// Whether or not copies share a buffer, a change made in place to one must not show in the other.
TEST(UpperCaseInPlaceTest, CallerCopyIsUntouched) {
  CString original("report");
  CString copy = original;
  UpperCaseInPlace(copy);
  EXPECT_EQ(original, "report");
  EXPECT_EQ(copy, "REPORT");
}

struct Comparison {
  std::string a;
  std::string b;
  bool equal;
};

class EqualIgnoringCaseTest : public ::testing::TestWithParam<Comparison> {};

TEST_P(EqualIgnoringCaseTest, FoldsSingleByteLettersOnly) {
  const Comparison& c = GetParam();
  EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.equal);
  // Asked in both orders, so that folding only one of the two sides is noticed.
  EXPECT_EQ(EqualIgnoringCase(c.b, c.a), c.equal);
}

// Upper and lower case differ by 0x20, but so do "@" and "`", "[" and "{", and the trail bytes
// 0x41 and 0x61; a comparison that merely ignored that bit would wrongly call these pairs equal.
// After 0x80, which leads nothing, a and A are plain letters and match.
INSTANTIATE_TEST_SUITE_P(
    Pairs, EqualIgnoringCaseTest,
    ::testing::Values(Comparison{"", "", true}, Comparison{"Report", "rEPORT", true},
                      Comparison{"Report", "Reports", false}, Comparison{"a", "b", false},
                      Comparison{"@", "`", false},  // 0x40 and 0x60 are no letters
                      Comparison{"[", "{", false},
                      Comparison{"\x81\x41", "\x81\x61", false},  // two different characters
                      Comparison{"\x81\x41", "\x81\x41", true},
                      Comparison{"x\x81\x61y", "X\x81\x61Y", true},
                      Comparison{"\xCF\xB5\xCD\xB3", "\xCF\xB5\xCD\xB3", true},
                      Comparison{"\xCF\xB5", "\xCF\xB6", false},
                      Comparison{"a\x81", "A\x81", true},  // a lead byte cut off at the end
                      Comparison{"\x81"
                                 "a",
                                 "\x81"
                                 "A",
                                 false},
                      Comparison{"\x80"
                                 "a",
                                 "\x80"
                                 "A",
                                 true}));

}  // namespace
}  // namespace zandrik
