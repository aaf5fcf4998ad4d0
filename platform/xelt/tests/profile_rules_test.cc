// The reading rules, one case a row: file text, section, key, default and the expected value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "qirra/xelt.h"
#include "temp_dir.h"

namespace {

// One row of the table: the file's text, the four arguments' varying parts and the result. The
// texts are C strings and end at their first null byte, so a value with such a byte inside needs a
// test of its own further down.
struct RuleCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* text;  // null: no file at all
  // May be null, as may key and defaultValue; a null reads as an empty string, so a null section
  // finds the keys that stand before any header.
  const char* section;
  const char* key;
  // Returned without its trailing spaces but otherwise unchanged: " d x  " gives " d x", and "d\t
  // " gives "d\t" because a tab is not dropped.
  const char* defaultValue;
  // Must not be null, as it is compared with a std::string. A value found in the file is trimmed
  // first and then loses one pair of matching quotes: from k = " a " the outer blanks go, then the
  // quotes, which leaves " a " with its inner spaces. An empty value is still a value, so "k="
  // gives "" and not the default.
  const char* expected;
};

// Test names, not bytes, in failure messages.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Code page 936: 乕 = 81 5B, 乚 = 81 5D, 丄 = 81 41, 乤 = 81 61 (trail bytes '[', ']', 'A',
// 'a'); 数据源 = CA FD BE DD D4 B4.
const RuleCase kCases[] = {
    {"Plain", "[s]\nk=v\n", "s", "k", "d", "v"},
    {"SectionCaseIgnored", "[Sect]\nk=v\n", "sECT", "k", "d", "v"},
    {"KeyCaseIgnored", "[s]\nKey=v\n", "s", "kEY", "d", "v"},
    {"SectionNameTrimmed", "[ \ts ]\nk=v\n", "s", "k", "d", "v"},
    {"HeaderLineTrimmed", "  [s]  \nk=v\n", "s", "k", "d", "v"},
    {"RequestedNamesTrimmed", "[s]\nk=v\n", " s\t", "\tk ", "d", "v"},
    {"InnerSpaceKept", "[a b]\nx y=v\n", "a b", "x y", "d", "v"},
    {"InnerSpaceMatters", "[a b]\nk=v\n", "ab", "k", "d", "d"},
    {"TextAfterLastBracketDropped", "[s] junk\nk=v\n", "s", "k", "d", "v"},
    {"NameRunsToLastBracket", "[a]b] junk\nk=v\n", "a]b", "k", "d", "v"},
    {"EmptySectionName", "[]\nk=v\n", "", "k", "d", "v"},
    {"UnclosedHeaderIsNoSection", "[s\nk=v\n", "s", "k", "d", "d"},
    {"UnclosedHeaderKeepsKeysInPrevious", "[t]\n[s\nk=v\n", "t", "k", "d", "v"},
    {"UnclosedHeaderWithEqualsIsAKey", "[s=x\n", "", "[s", "d", "x"},
    {"KeyAndValueTrimmed", "[s]\n \t k \t= \t v \t\n", "s", "k", "d", "v"},
    {"DoubleQuotesRemoved", "[s]\nk=\"a b\"\n", "s", "k", "d", "a b"},
    {"SingleQuotesRemoved", "[s]\nk='a b'\n", "s", "k", "d", "a b"},
    {"QuotedSpaceKept", "[s]\nk = \" a \" \n", "s", "k", "d", " a "},
    {"QuotesRemovedOnce", "[s]\nk=\"\"a\"\"\n", "s", "k", "d", "\"a\""},
    {"InnerQuoteKept", "[s]\nk=\"a\"b\"\n", "s", "k", "d", "a\"b"},
    {"MismatchedQuotesKept", "[s]\nk=\"a b'\n", "s", "k", "d", "\"a b'"},
    {"LoneQuoteKept", "[s]\nk=\"\n", "s", "k", "d", "\""},
    {"QuotedEmpty", "[s]\nk=''\n", "s", "k", "d", ""},
    {"QuoteNotAtStartKept", "[s]\nk=x\"a\"\n", "s", "k", "d", "x\"a\""},
    {"NoInlineComment", "[s]\nk=v ;c\n", "s", "k", "d", "v ;c"},
    {"EqualsInValueKept", "[s]\nk=a=b\n", "s", "k", "d", "a=b"},
    {"LineWithoutEqualsIsNoKey", "[s]\nk\n", "s", "k", "d", "d"},
    {"CommentLineIsNoKey", "[s]\n;k=v\n", "s", "k", "d", "d"},
    {"IndentedCommentLineIsNoKey", "[s]\n  ;k=v\n", "s", "k", "d", "d"},
    {"CommentLineIsNotItsOwnKey", "[s]\n;k=v\n", "s", ";k", "d", "d"},
    {"CommentedHeaderIsNoSection", ";[s]\nk=v\n", "s", "k", "d", "d"},
    {"SemicolonInsideKeyName", "[s]\na;k=v\n", "s", "a;k", "d", "v"},
    {"EmptyValueIsNotDefault", "[s]\nk=\n", "s", "k", "d", ""},
    {"BlankValueIsEmpty", "[s]\nk= \t \n", "s", "k", "d", ""},
    {"EmptyKeyName", "[s]\n=v\n", "s", "", "d", "v"},
    {"OnlyFirstSectionSearched", "[s]\na=1\n[t]\nb=9\n[S]\nb=2\n", "s", "b", "d", "d"},
    {"FirstSectionAnswers", "[s]\na=1\n[t]\n[s]\na=2\n", "s", "a", "d", "1"},
    {"FirstKeyWins", "[s]\nk=1\nK=2\n", "s", "k", "d", "1"},
    {"KeysBeforeAnyHeader", "k=0\n[s]\nk=1\n", "", "k", "d", "0"},
    {"KeysBeforeHeaderNotInSection", "k=0\n[s]\n", "s", "k", "d", "d"},
    {"LeadingSectionComesFirst", "k=0\n[]\nk=1\n", "", "k", "d", "0"},
    {"MissingSection", "[s]\nk=v\n", "t", "k", "d", "d"},
    {"MissingKey", "[s]\nk=v\n", "s", "j", "d", "d"},
    {"KeyOfOtherSection", "[s]\n[t]\nk=v\n", "s", "k", "d", "d"},
    {"EmptyFile", "", "s", "k", "d", "d"},
    {"MissingFile", nullptr, "s", "k", "d", "d"},
    {"DefaultLosesTrailingSpaces", nullptr, "s", "k", " d x  ", " d x"},
    {"DefaultKeepsOtherTrailingWhiteSpace", nullptr, "s", "k", "d\t ", "d\t"},
    {"DefaultOfSpacesIsEmpty", "[s]\n", "s", "k", "   ", ""},
    {"ValueKeepsTrailingSpacesInQuotes", "[s]\nk=\"v  \"\n", "s", "k", "d", "v  "},
    {"NullSectionReadsAsEmpty", "k=v\n", nullptr, "k", "d", "v"},
    {"NullKeyReadsAsEmpty", "[s]\n=v\n", "s", nullptr, "d", "v"},
    {"NullDefaultReadsAsEmpty", "[s]\n", "s", "k", nullptr, ""},
    {"CrLfLineEnds", "[s]\r\na=1\r\nk=v\r\n", "s", "k", "d", "v"},
    {"CrLineEnds", "[s]\ra=1\rk=v\r", "s", "k", "d", "v"},
    {"MixedLineEnds", "[t]\r\na=1\n[s]\rk=v\r\n", "s", "k", "d", "v"},
    {"NoFinalLineEnd", "[s]\nk=v", "s", "k", "d", "v"},
    {"TrailByteBracketOpenInName", "[\x81\x5B]\nk=v\n", "\x81\x5B", "k", "d", "v"},
    {"TrailByteBracketCloseInName", "[\x81\x5D]\nk=v\n", "\x81\x5D", "k", "d", "v"},
    {"TrailByteBracketAfterHeaderDropped", "[a]\x81\x5D\nk=v\n", "a", "k", "d", "v"},
    {"TrailByteBracketDoesNotCloseHeader", "[\x81\x5D\nk=v\n", "\x81", "k", "d", "d"},
    {"TrailByteBracketHeaderKeysStayInLeadingSection", "[\x81\x5D\nk=v\n", "", "k", "d", "v"},
    {"DoubleByteKeyBeforeEquals", "[s]\n\x81\x61=x\n", "s", "\x81\x61", "d", "x"},
    {"DoubleByteValueWithEquals", "[s]\nk=\x81\x5D=x\n", "s", "k", "d", "\x81\x5D=x"},
    {"TrailByteLettersNotCaseFolded", "[s]\n\x81\x61=x\n", "s", "\x81\x41", "d", "d"},
    {"AsciiCaseFoldedBesideChinese",
     "[\xCA\xFD\xBE\xDD\xD4\xB4"
     "Ab]\nk=v\n",
     "\xCA\xFD\xBE\xDD\xD4\xB4"
     "aB",
     "k", "d", "v"},
};

// Runs one test per row. The rows with byte 81 check that brackets and letters are judged by
// character, not by byte: in "[\x81\x5D" the 5D is the second half of a character and closes
// nothing, so the line is no header and k=v stays in the section "".
class ProfileRules : public testing::TestWithParam<RuleCase> {};

TEST_P(ProfileRules, ReadsAsWindowsDoes) {
  const RuleCase& c = GetParam();
  zandrik::testing::TempDir dir;
  // The path is formed even when no file is written, so a row with null text asks for a file that
  // is absent from an existing directory.
  std::string path = dir.File("settings.ini");
  // Null and "" are different cases: the empty text writes a file of no bytes, the null one writes
  // nothing. Both must give the default.
  if (c.text != nullptr) dir.Write("settings.ini", c.text);
  // The path has a directory part, so QIRRA_CONFIG_DIR has no say in which file is read.
  CString value = _Xelt_GetProfileString(c.section, c.key, c.defaultValue, path.c_str());
  EXPECT_EQ(std::string(value.View()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileRules, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                           // Replaces the running number with the row's name, so a failure points
                           // to the rule that broke.
                           return std::string(info.param.name);
                         });

TEST(ProfileString, ValueKeepsEmbeddedNulBytes) {
  zandrik::testing::TempDir dir;
  // The length is needed because a string built from the literal alone would stop at the null
  // byte: 4 bytes of header line, then k, =, a, the null, b and the line end make 10.
  std::string path = dir.Write("settings.ini", std::string("[s]\nk=a\0b\n", 10));
  CString value = _Xelt_GetProfileString("s", "k", "", path.c_str());
  // The expected view is given its length of 3 for the same reason; without it, only "a" would be
  // compared.
  EXPECT_EQ(value.View(), std::string_view("a\0b", 3));
}

TEST(ProfileString, NullFileReadsAsEmptyNameAndGivesDefault) {
  // The default "d " comes back as "d", so its trailing space is dropped even when there is no
  // file name at all.
  EXPECT_EQ(std::string(_Xelt_GetProfileString("s", "k", "d ", nullptr).View()), "d");
}

}  // namespace
