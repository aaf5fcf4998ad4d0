// check USER --stdin: one permission cache object answers line after line, and every answer is
// the one-shot check's.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

class StdinCheckTest : public BackendCliTest {};

TEST_P(StdinCheckTest, AgreesWithTheOneShotCheckOverThousandsOfLines) {
  SetUpSample();
  for (const char* key : {"1200007", "1200009", "1300001", "2000003"})
    ASSERT_EQ(Zandrik({"grant", "7", key}).status, 0) << key;

  // Every function of the sample, in several spellings, and some that do not exist.
  std::vector<std::pair<std::string, std::string>> functions;
  for (const char* plugin :
       {"REPORT", "report", "Report", "CHART", "chart", "USERADMIN", "UserAdmin", "NOPE"}) {
    for (const char* menu : {"1", "2", "3", "7", "8", "9", "10"})
      functions.push_back({plugin, menu});
  }
  std::map<std::pair<std::string, std::string>, std::string> oneShot;
  for (const auto& function : functions) {
    RunResult check = Zandrik({"check", "7", function.first, function.second});
    ASSERT_TRUE(check.status == 0 || check.status == 1) << check.err;
    oneShot[function] = check.status == 0 ? "1" : "0";
  }

  std::mt19937 random(20240101);
  std::string input;
  std::vector<std::string> expected;
  int allowed = 0;
  for (int i = 0; i < 3000; ++i) {
    const auto& function = functions[random() % functions.size()];
    // Blanks around and between the words are allowed.
    input += (i % 5 == 0 ? "  " : "") + function.first + (i % 3 == 0 ? "\t " : " ") +
             function.second + (i % 7 == 0 ? " \r\n" : "\n");
    expected.push_back(oneShot[function]);
    allowed += expected.back() == "1";
  }
  ASSERT_GT(allowed, 300);
  RunResult cached = Zandrik({"check", "7", "--stdin"}, input);
  EXPECT_EQ(cached.status, 0) << cached.err;
  EXPECT_EQ(cached.err, "");
  std::vector<std::string> answers = Lines(cached.out);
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
                             "REPORT\xF0\x9F\x98\x80 7\n"
                             "report 7");  // the last line has no line end
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "1\n0\n0\n0\n0\n0\n0\n1\n");
  std::vector<std::string> messages = Lines(result.err);
  ASSERT_EQ(messages.size(), 6u) << result.err;
  const char* expected[] = {"zandrik: line 2: expected 'PLUGIN MENU'",
                            "zandrik: line 3: MENU 'seven' is not a whole 32-bit number",
                            "zandrik: line 4: expected 'PLUGIN MENU'",
                            "zandrik: line 5: expected 'PLUGIN MENU'",
                            "zandrik: line 6: MENU '99999999999' is not a whole 32-bit number",
                            "zandrik: line 7: PLUGIN 'REPORT😀' is not UTF-8 text that code page "
                            "936 can hold"};
  for (std::size_t i = 0; i < messages.size(); ++i)
    EXPECT_TRUE(messages[i].starts_with(expected[i])) << messages[i];
}

TEST_P(StdinCheckTest, AUserWithoutGroupsIsRefusedEverything) {
  SetUpSample();
  RunResult result = Zandrik({"check", "8", "--stdin"}, "REPORT 7\nCHART 1\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "0\n0\n");
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(StdinCheckTest);

}  // namespace
}  // namespace zandrik::testing
