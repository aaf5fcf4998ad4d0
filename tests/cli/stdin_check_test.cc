// check USER --stdin: one permission cache object answers line after line, and every answer is
// the one-shot check's.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// Compares the line-by-line mode of check with the one-shot form, which is taken as the truth.
// Each case fills a store with the sample, grants user 7 what it needs, feeds "PLUGIN MENU" lines
// to check USER --stdin and reads one answer per input line, in order. Plain answers are 1 or 0 on
// stdout, with complaints about malformed lines on stderr; with --json both go into the line's
// object. The cases take a backend as parameter, so they depend on the instantiation at the end.
class StdinCheckTest : public BackendCliTest {};

TEST_P(StdinCheckTest, AgreesWithTheOneShotCheckOverThousandsOfLines) {
  SetUpSample();
  // The grants come before any check, so the one-shot answers and the later --stdin run see the
  // same rights.
  for (const char* key : {"1200007", "1200009", "1300001", "2000003"})
    ASSERT_EQ(Zandrik({"grant", "7", key}).status, 0) << key;

  // Every function of the sample, in several spellings, and some that do not exist.
  std::vector<std::pair<std::string, std::string>> functions;
  for (const char* plugin :
       {"REPORT", "report", "Report", "CHART", "chart", "USERADMIN", "UserAdmin", "NOPE"}) {
    for (const char* menu : {"1", "2", "3", "7", "8", "9", "10"})
      functions.push_back({plugin, menu});
  }
  // The one-shot answers are gathered once for the 8 x 7 = 56 pairs and looked up for each of the
  // 3000 lines. Spellings stay separate keys, so "report" and "REPORT" are each asked on their
  // own.
  std::map<std::pair<std::string, std::string>, std::string> oneShot;
  for (const auto& function : functions) {
    RunResult check = Zandrik({"check", "7", function.first, function.second});
    // Only 0 (allowed) and 1 (refused) are answers. Without this stop, a check that failed would
    // be stored as "0" and pass for a refusal.
    ASSERT_TRUE(check.status == 0 || check.status == 1) << check.err;
    oneShot[function] = check.status == 0 ? "1" : "0";
  }

  // A fixed seed, and % instead of a standard distribution, give the same lines with every
  // standard library, so a failing line number can be found again.
  std::mt19937 random(20240101);
  std::string input;
  std::vector<std::string> expected;
  int allowed = 0;
  for (int i = 0; i < 3000; ++i) {
    // The three variations have periods 5, 3 and 7, so they meet in all combinations: line i = 0
    // has leading blanks, a tab and a blank before "\r\n", i = 3 only the tab, i = 1 none.
    const auto& function = functions[random() % functions.size()];
    // Blanks around and between the words are allowed.
    input += (i % 5 == 0 ? "  " : "") + function.first + (i % 3 == 0 ? "\t " : " ") +
             function.second + (i % 7 == 0 ? " \r\n" : "\n");
    expected.push_back(oneShot[function]);
    allowed += expected.back() == "1";
  }
  // Guards against empty agreement: a tool that refused everything both ways would match on every
  // line.
  ASSERT_GT(allowed, 300);
  RunResult cached = Zandrik({"check", "7", "--stdin"}, input);
  EXPECT_EQ(cached.status, 0) << cached.err;
  EXPECT_EQ(cached.err, "");
  std::vector<std::string> answers = Lines(cached.out);
  // Must stop the test on a mismatch, since the loop below indexes both vectors by the same i.
  ASSERT_EQ(answers.size(), expected.size());
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], expected[i]) << "line " << i + 1;
}

TEST_P(StdinCheckTest, AMalformedLineIsReportedWithItsNumberAndAnswersZero) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  RunResult result = Zandrik({"check", "7", "--stdin"},
                             "REPORT 7\n"
                             "REPORT\n"
                             "REPORT seven\n"
                             "REPORT 7 extra\n"
                             "\n"
                             "REPORT 99999999999\n"
                             "REPORT 07\n"
                             "REPORT -7\n"
                             "REPORT\xF0\x9F\x98\x80 7\n"
                             "report 7");  // the last line has no line end
  // One malformed line is enough for status 2, although the run goes on and the valid last line is
  // still answered 1.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "1\n0\n0\n0\n0\n0\n0\n0\n0\n1\n");
  std::vector<std::string> messages = Lines(result.err);
  // Ten lines less the valid first and last leave eight messages. The count also keeps the loop
  // below inside the array of eight beginnings.
  ASSERT_EQ(messages.size(), 8u) << result.err;
  const char* expected[] = {"zandrik: line 2: expected 'PLUGIN MENU'",
                            "zandrik: line 3: MENU 'seven' is not a menu ID",
                            "zandrik: line 4: expected 'PLUGIN MENU'",
                            "zandrik: line 5: expected 'PLUGIN MENU'",
                            "zandrik: line 6: MENU '99999999999' is beyond the 32-bit menu IDs",
                            "zandrik: line 7: MENU '07' has a leading zero",
                            "zandrik: line 8: MENU '-7' is negative",
                            "zandrik: line 9: PLUGIN 'REPORT😀' is not UTF-8 text that code page "
                            "936 can hold"};
  for (std::size_t i = 0; i < messages.size(); ++i)
    EXPECT_TRUE(messages[i].starts_with(expected[i])) << messages[i];
}

TEST_P(StdinCheckTest, AUserWithoutGroupsIsRefusedEverything) {
  SetUpSample();
  RunResult result = Zandrik({"check", "8", "--stdin"}, "REPORT 7\nCHART 1\n");
  // A refusal shows only in the output here; the one-shot check would exit with 1.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "0\n0\n");
}

// A program that sends one line and waits for its answer gets it at once, line after line,
// although stdout is a pipe.
TEST_P(StdinCheckTest, AnswersEachLineAsSoonAsItIsAsked) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  CoProcess check(CliPath(), {"--config-dir", dir().path(), "check", "7", "--stdin"},
                  {dir().path(), "", {{"QIRRA_CONFIG_DIR", std::nullopt}}});
  // Answers alternate between 1 and 0, so one that came a line late would not match.
  const std::vector<std::pair<std::string, std::string>> questions = {
      {"REPORT 7\n", "1"}, {"REPORT 8\n", "0"}, {"report 7\n", "1"}, {"CHART 1\n", "0"}};
  for (int round = 0; round < 3; ++round) {
    for (const auto& [question, answer] : questions) {
      // The next question is written only after this answer was read, so output held back until
      // more input arrives would fail here.
      ASSERT_TRUE(check.Write(question));
      // Far beyond an answer's time; a held answer never comes while the input stays open.
      EXPECT_EQ(check.ReadLine(20000), std::optional<std::string>(answer)) << question;
    }
  }
  EXPECT_EQ(check.Finish(), 0);
}

TEST_P(StdinCheckTest, JsonGivesOneObjectALine) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  RunResult result = Zandrik({"check", "7", "--stdin", "--json"}, "REPORT 7\nREPORT x\nchart 1\n");
  // The status still tells of the malformed line, even though stderr stays empty.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "") << "with --json a malformed line is told in its object";
  std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u) << result.out;
  // Compares the whole object, so an added or missing field fails too; lines count from 1.
  EXPECT_EQ(nlohmann::json::parse(lines[0]),
            (nlohmann::json{{"line", 1}, {"allowed", true}, {"plugin", "REPORT"}, {"menu", 7}}));
  nlohmann::json malformed = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(malformed["line"], 2);
  EXPECT_EQ(malformed["allowed"], false);
  EXPECT_TRUE(malformed["error"].get<std::string>().starts_with("MENU 'x' is not a menu ID"));
  EXPECT_EQ(nlohmann::json::parse(lines[2])["allowed"], false);

  // The one-shot object names the user where the --stdin one has the line, and repeats the plugin
  // as it was typed.
  RunResult one = Zandrik({"check", "7", "report", "7", "--json"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(nlohmann::json::parse(one.out),
            (nlohmann::json{{"user", 7}, {"plugin", "report"}, {"menu", 7}, {"allowed", true}}));
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(StdinCheckTest);

}  // namespace
}  // namespace zandrik::testing
