// The INI editor: a change gives exactly the bytes expected, in the file's own encoding and line
// ends, and the reader then finds what was written.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "qirra/codepage.h"
#include "qirra/ini.h"
#include "qirra/ini_edit.h"
#include "settings_forms.h"

namespace {

using qirra::Encoding;

// 数据源, 名称 and 主库 in code page 936 and in UTF-8.
const char kSection936[] = "\xCA\xFD\xBE\xDD\xD4\xB4";
const char kKey936[] = "\xC3\xFB\xB3\xC6";
const char kValue936[] = "\xD6\xF7\xBF\xE2";
const char kSectionUtf8[] = "\xE6\x95\xB0\xE6\x8D\xAE\xE6\xBA\x90";
const char kKeyUtf8[] = "\xE5\x90\x8D\xE7\xA7\xB0";
const char kValueUtf8[] = "\xE4\xB8\xBB\xE5\xBA\x93";

using Form = zandrik::testing::SettingsForm;
using zandrik::testing::Encoded;
// A reference, so the table of forms is shared with the other tests that use it and not copied
// here.
constexpr const auto& kForms = zandrik::testing::kSettingsForms;

// Throws when the text has no code page 936 form, so a bad test constant ends the test with a
// message and is never compared as partial output.
std::string Cp936(const std::string& utf8) {
  std::string out;
  if (!qirra::Utf8ToCp936(utf8, out)) throw std::runtime_error("test text does not convert");
  return out;
}

// The same key also stands in [other], so an editor that searched by key alone would change the
// wrong line. The old value runs to the end of its line: "one ; not a comment" goes as a whole,
// while the space before '=' and the two after it stay.
TEST(IniEditTest, SetValueChangesTheOneValueAndKeepsEveryOtherByteInEachEncoding) {
  const std::string s = kSectionUtf8, k = kKeyUtf8;
  const std::string before = "; settings\n[other]\n" + k + "=x\n\n[" + s + "]\n" + k +
                             " =  one ; not a comment\nmore = 1\n; next\n[last]\na=b\n";
  const std::string after = "; settings\n[other]\n" + k + "=x\n\n[" + s + "]\n" + k + " =  " +
                            kValueUtf8 + "\nmore = 1\n; next\n[last]\na=b\n";
  // File text and expected text are both put into the form's encoding, while section, key and
  // value are passed in code page 936 whatever the form is.
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    std::string out, problem;
    ASSERT_TRUE(
        qirra::ini::SetValue(Encoded(form, before), kSection936, kKey936, kValue936, out, problem))
        << problem;
    EXPECT_EQ(out, Encoded(form, after));
    // Parsing the output again shows that the reader finds the new value, in code page 936, under
    // the same names.
    const qirra::ini::Document doc = qirra::ini::ParseFileBytes(out);
    const std::string* read = doc.Find(kSection936, kKey936);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, kValue936);
  }
}

// "Perm" matches both [perm] and [PERM], since case is ignored. The first header keeps its own
// spelling, and only the lines up to its last key are replaced, so the comment and blank line
// before [two] survive. The later [PERM] goes with its key, as "dead.db" shows.
TEST(IniEditTest, ReplaceSectionReplacesTheFirstRemovesLaterOnesAndKeepsTheRest) {
  const std::string before =
      "[perm]\ndriver = sqlite\npath = a.db\n; the second one\n\n[two]\npath = b\n"
      "[PERM]\npath = dead.db\n";
  const std::string after =
      "[perm]\ndriver = sqlite\npath = c.db\n; the second one\n\n[two]\npath = b\n";
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    std::string out, problem;
    ASSERT_TRUE(qirra::ini::ReplaceSection(Encoded(form, before), "Perm",
                                           "driver = sqlite\npath = c.db\n", out, problem))
        << problem;
    EXPECT_EQ(out, Encoded(form, after));
  }
}

TEST(IniEditTest, SectionsAreFoundByTheReadersRules) {
  struct Case {
    const char* what;
    std::string file;
    std::string name;  // code page 936
    std::string expected;
  };
  // 乚 is 81 5D in code page 936: its trail byte is the byte of ']'.
  const std::string trail = "\x81\x5D";
  // In the second case 81 5D is one character, so that line has no ']' and is no header: it and
  // k=2 still belong to [a] and are replaced with k=1. In the fifth, the line "[a" is left alone
  // and the name "[a" gets a new header, "[[a]".
  const std::vector<Case> kCases = {
      {"a trail byte 0x5D in the name", "[" + trail + "]\nk=1\n[b]\nk=2\n", trail,
       "[" + trail + "]\nk=9\n[b]\nk=2\n"},
      {"a trail byte 0x5D is no ']'", "[a]\nk=1\n[\x81]\nk=2\n[b]\n", "a", "[a]\nk=9\n[b]\n"},
      {"the last ']' closes the name", "[a]b]\nk=1\n[a]\nk=2\n", "a]b", "[a]b]\nk=9\n[a]\nk=2\n"},
      {"text after the last ']' is dropped", "[ a ] ; x\nk=1\n", "a", "[ a ] ; x\nk=9\n"},
      {"'[' without ']' is no header", "[a\nk=1\n", "[a", "[a\nk=1\n[[a]\nk=9\n"},
      {"a missing section is added after a last line without its end", "x=1", "s",
       "x=1\n[s]\nk=9\n"},
      {"an empty file", "", "s", "[s]\nk=9\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out, problem;
    ASSERT_TRUE(qirra::ini::ReplaceSection(c.file, c.name, "k=9\n", out, problem)) << problem;
    EXPECT_EQ(out, c.expected);
    const qirra::ini::Document doc = qirra::ini::ParseFileBytes(out);
    const std::string* read = doc.Find(c.name, "k");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, "9");
  }
}

// The new key goes directly below x=1, ahead of the blank line and the comment that lead to [b]. A
// last line without an end is given one first, in the style the file already uses: \r\n in the
// second call, \n in the third.
TEST(IniEditTest, AMissingKeyGoesAfterTheSectionsLastKeyAndAMissingSectionAtTheEnd) {
  std::string out, problem;
  ASSERT_TRUE(qirra::ini::SetValue("[a]\nx=1\n\n; b\n[b]\n", "a", "k", "v", out, problem));
  EXPECT_EQ(out, "[a]\nx=1\nk = v\n\n; b\n[b]\n");
  ASSERT_TRUE(qirra::ini::SetValue("[a]\r\nx=1", "b", "k", "v", out, problem));
  EXPECT_EQ(out, "[a]\r\nx=1\r\n[b]\r\nk = v\r\n");
  ASSERT_TRUE(qirra::ini::SetValue("[a]\nx=1", "a", "k", "v", out, problem));
  EXPECT_EQ(out, "[a]\nx=1\nk = v\n");
}

// The length 4 is given because the text holds a 00 byte, at which a plain C string would stop.
// After the mark, 00 D8 reads as D800, which needs a second unit that is not there.
TEST(IniEditTest, AFileThatDoesNotDecodeIsRefused) {
  std::string out, problem;
  // A UTF-16 LE mark followed by a lone high surrogate.
  EXPECT_FALSE(
      qirra::ini::SetValue(std::string("\xFF\xFE\x00\xD8", 4), "a", "k", "v", out, problem));
  EXPECT_NE(problem.find("UTF-16"), std::string::npos) << problem;
  // Checks the test's own constants: both spellings of the value must be the same text.
  EXPECT_EQ(Cp936(kValueUtf8), kValue936);
}

}  // namespace
