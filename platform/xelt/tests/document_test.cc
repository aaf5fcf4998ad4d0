// The parsed document as the other platform libraries see it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qirra/ini.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using qirra::ini::Document;

// Section names are trimmed, so "[ one ]" is stored as "one". "not a key" has no equals sign and
// leaves no entry; "; b=2" is a comment, so b comes from the quoted line, with its quotes removed.
// "[ONE]" starts a third section although its name matches "one" without regard to case: the list
// keeps both and merges nothing.
TEST(Document, KeepsEverySectionInFileOrder) {
  Document doc = Document::Parse(
      "; a comment\n"
      "[ one ]\n"
      "a = 1\n"
      "not a key\n"
      "; b=2\n"
      "b='2'\n"
      "[two]\n"
      "[ONE]\n"
      "a=3\n");
  const auto& sections = doc.Sections();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].name, "one");
  EXPECT_EQ(sections[0].entries, (Entries{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(sections[1].name, "two");
  EXPECT_TRUE(sections[1].entries.empty());
  EXPECT_EQ(sections[2].name, "ONE");
  EXPECT_EQ(sections[2].entries, (Entries{{"a", "3"}}));
}

TEST(Document, LeadingSectionOnlyWhenKeysComeBeforeAnyHeader) {
  // A comment and a blank line do not bring the nameless leading section into being, so "s" is the
  // only one counted. In the next text "k=v" does, and it goes first under the name "".
  EXPECT_EQ(Document::Parse("; c\n\n[s]\nk=v\n").Sections().size(), 1u);
  Document doc = Document::Parse("k=v\n[s]\n");
  ASSERT_EQ(doc.Sections().size(), 2u);
  EXPECT_EQ(doc.Sections()[0].name, "");
  EXPECT_EQ(doc.Sections()[0].entries, (Entries{{"k", "v"}}));
}

TEST(Document, FindSectionGivesTheFirstOfItsName) {
  Document doc = Document::Parse("[S]\na=1\n[s]\nb=2\n");
  const qirra::ini::Section* s = doc.FindSection(" s ");
  ASSERT_NE(s, nullptr);
  // Comparing addresses shows that the result points into the document's own list and is no copy,
  // so it must not outlive doc.
  EXPECT_EQ(s, &doc.Sections()[0]);
  EXPECT_EQ(doc.FindSection("t"), nullptr);
  // The key b stands in the second section of that name, which is not searched once "[S]" has
  // matched.
  EXPECT_EQ(doc.Find("s", "b"), nullptr);
  EXPECT_EQ(doc.Find("t", "a"), nullptr);
  ASSERT_NE(doc.Find("s", "A"), nullptr);
  EXPECT_EQ(*doc.Find("s", "A"), "1");
}

struct NamesCase {
  const char* a;
  const char* b;
  bool equal;
};

TEST(NamesEqual, FoldsAsciiCaseOfSingleByteCharactersOnly) {
  // Literals such as "\xCA\xFD" "A" are split because a hex escape would otherwise take the A as
  // another digit. "@" and "`" differ by 0x20, just as "A" and "a" do, yet they are no letters and
  // must stay different.
  const NamesCase cases[] = {
      {"", "", true},
      {"Data", "dATA", true},
      {"a", "b", false},
      {"a", "a ", false},
      {"[x]", "[X]", true},
      {"\xCA\xFD\xBE\xDD\xD4\xB4", "\xCA\xFD\xBE\xDD\xD4\xB4", true},
      {"\xCA\xFD"
       "A",
       "\xCA\xFD"
       "a",
       true},
      // 丄 (81 41) and 乤 (81 61): trail bytes 'A' and 'a', different characters.
      {"\x81\x41", "\x81\x61", false},
      // A lead byte at the end of a name is a character of its own.
      {"x\x81", "X\x81", true},
      // The single-byte 'B' after them may fold, the double-byte characters may not.
      {"\x81\x41\x42", "\x81\x61\x62", false},
      {"\x81\x41\x42", "\x81\x41\x62", true},
      {"@", "`", false},
      {"Z", "z", true},
  };
  for (const NamesCase& c : cases) {
    // Each pair is compared in both orders, since equality must not depend on which name comes
    // first.
    EXPECT_EQ(qirra::ini::NamesEqual(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(qirra::ini::NamesEqual(c.b, c.a), c.equal) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

}  // namespace
