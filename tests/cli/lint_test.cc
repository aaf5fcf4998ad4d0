// lint reads a catalogue as registration does and reports, by line, what registration would
// skip, cut, merge or make strange.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// Drives the lint command against small catalogues and compares its output with a table of
// expected findings. Each case supplies XML and the findings it should yield; the parameterised
// test wraps the XML in a root element, writes it to a file, runs lint, and then checks exit
// status, finding lines in order and the closing count. The plain tests after the table cover the
// sample catalogue, the default path, unreadable input and the JSON form. Across them, status 0
// means no findings, 1 means findings, 2 a folder given as the file, and 3 a file that is missing
// or does not parse.
struct LintCase {
  // Becomes the last part of the test's name, so gtest needs it unique in the table and made of
  // letters and digits, without spaces.
  std::string name;
  std::string body;  // the elements inside <root>, UTF-8
  // Each expected finding as "LINE: KIND: part of the message", in order; none means clean.
  std::vector<std::string> findings;
};

// gtest finds this by argument-dependent lookup and prints the case name; without it, a parameter
// would be shown as raw bytes.
void PrintTo(const LintCase& c, std::ostream* out) { *out << c.name; }

// CliTest already brings in gtest's Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class LintTest : public CliTest, public ::testing::WithParamInterface<LintCase> {};

TEST_P(LintTest, ReportsWhatRegistrationWouldDo) {
  // Line 1 is the declaration, line 2 <root>, the body starts on line 3.
  std::string file =
      dir().Write("FUN_LIST.XML", "<?xml version='1.0' encoding='UTF-8'?>\n<root>\n" +
                                      GetParam().body + "\n</root>\n");
  RunResult result = Zandrik({"lint", file});
  std::vector<std::string> lines = Lines(result.out);
  // Stops here on empty output, because lines.back() below needs at least one line; stderr then
  // tells why the command printed nothing.
  ASSERT_FALSE(lines.empty()) << result.err;
  // A clean catalogue still prints one line, whose wording is left unchecked.
  if (GetParam().findings.empty()) {
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(lines.size(), 1u) << result.out;
    return;
  }
  EXPECT_EQ(result.status, 1);
  // One line for each finding plus the closing count. It is an ASSERT because the loop indexes
  // lines by finding.
  ASSERT_EQ(lines.size(), GetParam().findings.size() + 1) << result.out;
  for (std::size_t i = 0; i < GetParam().findings.size(); ++i) {
    const std::string& want = GetParam().findings[i];
    // Splits at the first space: "4: skip: a menu entry" gives "4:" and "skip: a menu entry", so
    // the output line must start with the file path, then ":4: skip:".
    std::string prefix = file + ":" + want.substr(0, want.find(' '));
    std::string rest = want.substr(want.find(' ') + 1);
    EXPECT_TRUE(lines[i].starts_with(prefix + " " + rest.substr(0, rest.find(':') + 1)))
        << lines[i];
    // The message starts two characters after the first colon, past "skip: ". It may match
    // anywhere in the line, so a case can give just a fragment such as "menu name".
    EXPECT_NE(lines[i].find(rest.substr(rest.find(':') + 2)), std::string::npos) << lines[i];
  }
  // The count takes the singular for exactly one finding; zero has already returned above.
  EXPECT_EQ(lines.back(), std::to_string(GetParam().findings.size()) + " finding" +
                              (GetParam().findings.size() == 1 ? "" : "s"));
}

const std::string kClass = "<FunClass name='c' demo='cls'>";

// An entry's function number is plug-in ID x 100000 + menu ID. In OneFunctionNumberTwice, 1 x
// 100000 + 100005 and 2 x 100000 + 5 both give 200005, hence the merge. A class is keyed by its
// demo and a plug-in by its ID, and these are compared across levels, so '12' clashes in
// KeysSharedAcrossLevels. SameRowTwice repeats the function number 100001 too, yet expects a
// single finding. Adding or removing a "\n" in a body shifts the line numbers expected after it.
INSTANTIATE_TEST_SUITE_P(
    Catalogues, LintTest,
    ::testing::Values(
        LintCase{"Clean",
                 kClass + "<P name='a' demo='A' ID='1'><M name='m' ID='2'/></P></FunClass>",
                 {}},
        LintCase{"EntryWithoutNameOrId",
                 kClass + "<P name='a' demo='A' ID='1'>\n<M name='' ID='2'/>\n<M name='n' "
                          "ID=''/>\n<M name='m' ID='3'/></P></FunClass>",
                 {"4: skip: a menu entry without a name is not registered",
                  "5: skip: a menu entry without an ID is not registered"}},
        LintCase{"PluginWithoutChildren",
                 kClass + "\n<P name='a' demo='A' ID='1'/></FunClass>",
                 {"4: skip: plug-in 'A' has no menu entries: it gets no node and no rows"}},
        LintCase{"CommentFirst",
                 kClass + "\n<!-- plug-ins -->\n<P name='a' demo='A' ID='1'><M name='m' ID='2'/>"
                          "</P></FunClass>",
                 {"4: skip: a #comment node comes before the first plug-in"}},
        LintCase{"LongNameAndKey",
                 kClass + "\n<P name='a' demo='A' ID='1'><M name='" + std::string(65, 'x') +
                     "' ID='2'/></P>\n<P name='b' demo='B' ID='" + std::string(41, '9') +
                     "'><M name='m' ID='1'/></P></FunClass>",
                 {"4: cut: menu name", "5: cut: plug-in 'B' key", "5: strange: plug-in ID",
                  "5: strange: entry 'B' '1': plug-in ID x 100000 + menu ID is"}},
        LintCase{"OneFunctionNumberTwice",
                 kClass + "\n<P name='a' demo='A' ID='1'><M name='m' ID='100005'/></P>\n"
                          "<P name='b' demo='B' ID='2'><M name='n' ID='5'/></P></FunClass>",
                 {"4: strange: entry 'A' '100005': a menu ID outside 0 to 99999",
                  "5: merge: entry 'B' '5' has the function number 200005 of the entry 'A' "
                  "'100005' on line 4"}},
        LintCase{"KeysSharedAcrossLevels",
                 "<FunClass name='c' demo='12'>\n<P name='a' demo='A' ID='12'><M name='m' "
                 "ID='1'/></P></FunClass>",
                 {"4: merge: plug-in 'A' has the key '12', as the class 'C' on line 3 has"}},
        LintCase{"NamesDifferingInCase",
                 kClass + "\n<P name='Report' demo='A' ID='1'><M name='m' ID='1'/></P>\n"
                          "<P name='REPORT' demo='B' ID='2'><M name='n' ID='2'/></P></FunClass>",
                 {"5: merge: plug-in names 'REPORT' and 'Report' (line 4) differ only in case"}},
        LintCase{"SameRowTwice",
                 kClass + "<P name='a' demo='A' ID='1'>\n<M name='m' ID='1'/>\n<M name='n' "
                          "ID='1'/></P></FunClass>",
                 {"5: merge: entry 'A' '1' has the plug-in name and menu ID of the entry on line "
                  "4"}},
        LintCase{"NumberZeroOrLess",
                 kClass + "<P name='a' demo='A' ID='0'>\n<M name='m' ID='0'/></P></FunClass>",
                 {"4: strange: entry 'A' '0' has the function number 0",
                  "4: merge: entry 'A' '0' has the key '0', as the plug-in 'A' on line 3 has"}},
        LintCase{"ClassWithoutDemoMeetsTheRoot",
                 "<FunClass name='c'>\n<P name='a' demo='A' ID='1'><M name='m' ID='1'/></P>"
                 "</FunClass>",
                 {"3: merge: class 'C' has no demo, so its key is empty"}},
        LintCase{"PluginWithoutIdOrName",
                 kClass + "\n<P name='a' demo='A'><M name='m' ID='1'/></P>\n<P demo='B' ID='2'>"
                          "<M name='m' ID='2'/></P></FunClass>",
                 {"4: skip: plug-in 'A' has no ID", "5: skip: a plug-in without a name"}},
        LintCase{"ClassWithoutNameOrPlugins",
                 "<FunClass demo='cls'/>",
                 {"3: skip: a class without a name or plug-ins: registration makes no node and "
                  "no rows of it"}},
        LintCase{"ClassWithoutNameHoldingOnlyAComment",
                 "<FunClass demo='cls'><!-- none --></FunClass>",
                 {"3: skip: a class without a name gets no class node",
                  "3: skip: a #comment node comes before the first plug-in",
                  "3: skip: the class without a name holds no element"}},
        // The finding stands at the document element, which holds no class.
        LintCase{"NoFunClass", "<Other/>", {"2: skip: no FunClass element below a root element"}}),
    [](const auto& info) { return info.param.name; });

// Any finding would turn the status into 1, so the status alone is enough; the printed output
// names the offending line.
TEST_F(CliTest, TheSampleCatalogueIsClean) {
  RunResult result = Zandrik({"lint", CatalogueIn(ExampleAppDir())});
  EXPECT_EQ(result.status, 0) << result.out;
}

TEST_F(CliTest, LintReadsTheCurrentDirectoryByDefault) {
  dir().Write("XMLS/FUN_LIST.XML", "<root><FunClass name='c' demo='d'/></root>");
  RunResult result = ZandrikHere({"lint"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Lines(result.out).at(0),
            CatalogueIn(".") + ":1: skip: class 'C' has no plug-ins: it gets its node but no rows");
}

TEST_F(CliTest, LintCannotReadAFile) {
  RunResult missing = Zandrik({"lint", dir().File("none.xml")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_TRUE(OneMessage(missing, "does not exist"));
  // The parser's own words, with the line and column where it stopped.
  std::string broken = dir().Write("broken.xml", "<root>\n<FunClass name='a'>\n</root>\n");
  RunResult unparsable = Zandrik({"lint", broken});
  EXPECT_EQ(unparsable.status, 3);
  EXPECT_TRUE(OneMessage(unparsable, broken + " cannot be read as XML: line 3, column "));
  EXPECT_TRUE(OneMessage(unparsable, "mismatch"));
  RunResult folder = Zandrik({"lint", dir().path()});
  // A folder gets 2, apart from the 3 of a missing or malformed file.
  EXPECT_EQ(folder.status, 2);
  EXPECT_TRUE(OneMessage(folder, "is a folder, not a catalogue file"));
}

TEST_F(CliTest, LintTakesTheApplicationDirectoryAndSpeaksJson) {
  std::string app = WriteCatalogue(
      "<root>\n<FunClass name='c' demo='d'>\n<P name='a' demo='A' ID='1'>\n"
      "<M name='' ID='2'/></P></FunClass></root>");
  RunResult result = Zandrik({"lint", "--app-dir", app, "--json"});
  EXPECT_EQ(result.status, 1) << result.err;
  // Parsing throws if stdout holds anything besides the JSON document, so this also checks that no
  // plain-text lines are mixed in.
  nlohmann::json lint = nlohmann::json::parse(result.out);
  EXPECT_EQ(lint["file"], CatalogueIn(app));
  ASSERT_EQ(lint["findings"].size(), 1u) << result.out;
  EXPECT_EQ(lint["findings"][0]["line"], 4);
  EXPECT_EQ(lint["findings"][0]["kind"], "skip");
  EXPECT_EQ(lint["findings"][0]["message"],
            "a menu entry without a name is not registered: no row, no node");

  RunResult clean = Zandrik({"lint", CatalogueIn(ExampleAppDir()), "--json"});
  EXPECT_EQ(clean.status, 0);
  // The key must be present with an empty array; a missing key would read as null and fail the
  // comparison.
  EXPECT_EQ(nlohmann::json::parse(clean.out)["findings"], nlohmann::json::array());
}

}  // namespace
}  // namespace zandrik::testing
