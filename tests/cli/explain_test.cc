// explain follows the library's rules step by step and then asks the library itself: over many
// users, rows and groups, including the odd ones (WORKFLOWID empty, 0, negative, with trailing
// letters or beyond 32 bits; the root node's empty key), its verdict is check's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "integration_test.h"

namespace zandrik::testing {
namespace {

// Runs the command-line tool against a small permission world and holds explain to the answer that
// check gives for the same question. Each test first calls BuildWorld, which fills the world's
// data source with function rows, groups and memberships, and then starts the tool as a child
// process that finds the same data. The first test compares the two commands over a grid of users
// and functions; the others pin the explanation's text, its JSON steps and the case where
// permissions are not enforced. The numbers expected in the tests follow from the rows and grants
// in BuildWorld, so a change there moves them.
constexpr char kRootName[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能

class ExplainTest : public IntegrationTest {
 protected:
  // Runs the tool in the world's folder with empty input and no change to the environment. The
  // exit status carries the verdict: 0 for allowed, 1 for refused.
  RunResult Zandrik(const std::vector<std::string>& args) {
    // The world's QIRRA_CONFIG_DIR is inherited: the tool sees the world's data source.
    return RunProgram(CliPath(), args, {world().dir().path(), "", {}});
  }

  void BuildWorld() {
    struct Row {
      const char* plugin;
      const char* menu;
      const char* workflowId;
    };
    // WORKFLOWID is text that is read as a number: "1200007abc" gives 1200007, " 42" gives 42, an
    // empty one gives 0, and "99999999999" is clamped to 2147483647. The row with menu "07" shares
    // its WORKFLOWID with menu "7" and differs from it only in the text of MENUID.
    for (const Row& row :
         {Row{"REPORT", "7", "1200007"}, Row{"REPORT", "8", "1200008"}, Row{"EMPTY", "1", ""},
          Row{"ZERO", "1", "0"}, Row{"TRAIL", "1", "1200007abc"}, Row{"NEG", "1", "-5"},
          Row{"SPACE", "1", " 42"}, Row{"O'BRIEN", "3", "300003"}, Row{"HUGE", "1", "99999999999"},
          Row{"REPORT", "07", "1200007"}}) {
      ASSERT_TRUE(world().AddRow({"", row.plugin, "", row.menu, "m", row.workflowId}))
          << row.plugin;
    }
    std::string root = world().AddGroup(kRootName, "", 1);
    ASSERT_FALSE(root.empty());
    // A lambda that returns a value cannot use ASSERT, which returns void, so an empty code is
    // reported with EXPECT.
    auto group = [&](const char* key) {
      std::string code = world().AddGroup("g", key, 4, root);
      EXPECT_FALSE(code.empty()) << key;
      return code;
    };
    // The groups are made from left to right, so 42 exists before -5; the JSON test relies on
    // their codes having that order.
    std::string open = group("1200007"), fortyTwo = group("42"), letters = group("abc"),
                minusFive = group("-5"), trailing = group("300003xyz"), top = group("2147483647");
    // User 3 is given -5 before 42, the reverse of the order of codes, so the order of comparison
    // that the JSON test expects is not the order of granting. User 5 is left out and belongs to
    // no group.
    for (const auto& [user, code] : std::vector<std::pair<AFX_LONG, std::string>>{{1, open},
                                                                                  {2, root},
                                                                                  {3, minusFive},
                                                                                  {3, fortyTwo},
                                                                                  {4, letters},
                                                                                  {4, trailing},
                                                                                  {6, top}}) {
      ASSERT_TRUE(world().Grant(user, code)) << user;
    }
  }
};

TEST_P(ExplainTest, AgreesWithCheckOverManyCases) {
  BuildWorld();
  // The lower-case names must find the same rows as the upper-case ones, while "NOPE" and the
  // empty plugin name have no row at all.
  const std::vector<std::pair<std::string, std::string>> functions = {
      {"REPORT", "7"}, {"report", "7"}, {"REPORT", "8"}, {"EMPTY", "1"},   {"ZERO", "1"},
      {"TRAIL", "1"},  {"NEG", "1"},    {"SPACE", "1"},  {"O'BRIEN", "3"}, {"o'brien", "3"},
      {"HUGE", "1"},   {"NOPE", "1"},   {"", "7"}};
  int allowed = 0;
  int refused = 0;
  for (const char* user : {"1", "2", "3", "4", "5", "6"}) {
    for (const auto& [plugin, menu] : functions) {
      SCOPED_TRACE("user " + std::string(user) + ", " + plugin + " " + menu);
      RunResult check = Zandrik({"check", user, plugin, menu});
      RunResult explain = Zandrik({"explain", user, plugin, menu});
      RunResult json = Zandrik({"explain", user, plugin, menu, "--json"});
      // Any other status means that check itself failed; without this stop it would be counted as
      // a refusal below.
      ASSERT_TRUE(check.status == 0 || check.status == 1) << check.err;
      EXPECT_EQ(explain.status, check.status) << explain.out << explain.err;
      EXPECT_EQ(json.status, check.status) << json.out << json.err;
      const std::string verdict = check.status == 0 ? "allowed" : "refused";
      std::vector<std::string> lines = Lines(explain.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "verdict: " + verdict);
      EXPECT_EQ(nlohmann::json::parse(json.out).at("verdict"), verdict);
      (check.status == 0 ? allowed : refused)++;
    }
  }
  // The cases cover both verdicts, and the odd matches: the root member holds the rows whose
  // WORKFLOWID reads as 0, user 3 holds " 42" and -5, user 6 the clamped number.
  EXPECT_EQ(allowed, 12);
  // Six users by 13 functions make 78 questions, 12 of them allowed: three for user 1, two each
  // for users 2 and 3, four for user 4, none for user 5 and one for user 6. User 4 gets EMPTY and
  // ZERO because the key "abc" reads as 0, and O'BRIEN in both spellings through "300003xyz".
  EXPECT_EQ(refused, 66);
}

TEST_P(ExplainTest, SaysWhyARefusalIsARefusal) {
  BuildWorld();
  RunResult explain = Zandrik({"explain", "1", "report", "8"});
  EXPECT_EQ(explain.status, 1);
  // The whole output is compared, so a change of wording, spacing or order of lines shows here.
  // Row and group both exist, but 1200008 is not 1200007.
  EXPECT_EQ(explain.out,
            "data source [perm], kind " + std::string(GetParam() == Backend::kSqlite ? "1" : "2") +
                ": permissions are enforced\n"
                "row of FUN_PERMISSIONS selected with: PLUGINNAME = 'REPORT' and MENUID = '8'\n"
                "row found: WORKFLOWID '1200008', decimal value 1200008\n"
                "user 1 is a member of 1 function tree group:\n"
                "  g  key '1200007'  value 1200007\n"
                "no group of the user has the value 1200008\n"
                "verdict: refused\n");
  RunResult quoted = Zandrik({"explain", "4", "o'brien", "3"});
  EXPECT_EQ(quoted.status, 0);
  // The name is put in upper case and its quote doubled, as an SQL literal needs.
  EXPECT_NE(quoted.out.find("PLUGINNAME = 'O''BRIEN' and MENUID = '3'"), std::string::npos)
      << quoted.out;
  EXPECT_NE(quoted.out.find("  g  key '300003xyz'  value 300003  <- matches WORKFLOWID"),
            std::string::npos)
      << quoted.out;
}

TEST_P(ExplainTest, JsonHoldsEveryStepOfTheCheck) {
  BuildWorld();
  // User 3 holds 42 and -5, in that order of codes: -5 matches at the second group.
  RunResult result = Zandrik({"explain", "3", "neg", "1", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  nlohmann::json explain = nlohmann::json::parse(result.out);
  EXPECT_EQ(explain["user"], 3);
  EXPECT_EQ(explain["plugin"], "neg");
  EXPECT_EQ(explain["menu"], 1);
  EXPECT_EQ(explain["data_source"], "perm");
  EXPECT_TRUE(explain["kind"].is_number());
  EXPECT_EQ(explain["verdict"], "allowed");
  EXPECT_TRUE(explain["to_allow"].is_null());
  std::vector<std::string> steps;
  for (const nlohmann::json& step : explain["steps"]) steps.push_back(step["step"]);
  // One "compared" step stands for each group looked at: 42 fails, then -5 matches, which makes
  // two.
  EXPECT_EQ(steps,
            (std::vector<std::string>{"row_filter", "row", "groups", "compared", "compared"}));
  EXPECT_EQ(explain["steps"][0]["filter"], "PLUGINNAME = 'NEG' and MENUID = '1'");
  EXPECT_EQ(explain["steps"][1]["workflow_id"], "-5");
  EXPECT_EQ(explain["steps"][1]["value"], -5);
  EXPECT_EQ(explain["steps"][2]["count"], 2);
  EXPECT_EQ(explain["steps"][3]["key"], "42");
  EXPECT_EQ(explain["steps"][3]["matches"], false);
  EXPECT_EQ(explain["steps"][4]["value"], -5);
  EXPECT_EQ(explain["steps"][4]["matches"], true);

  // The check stops at the first match; explain says how many groups it never looked at.
  RunResult first = Zandrik({"explain", "3", "space", "1", "--json"});
  ASSERT_EQ(first.status, 0) << first.err;
  nlohmann::json stopped = nlohmann::json::parse(first.out)["steps"];
  ASSERT_EQ(stopped.size(), 5u) << first.out;
  EXPECT_EQ(stopped[3]["matches"], true);
  // The row's " 42" matches the first of the user's two groups, so one is left uncompared.
  EXPECT_EQ(stopped[4], (nlohmann::json{{"step", "not_compared"}, {"count", 1}}));

  RunResult refused = Zandrik({"explain", "1", "NOPE", "1", "--json"});
  EXPECT_EQ(refused.status, 1);
  nlohmann::json noRow = nlohmann::json::parse(refused.out)["steps"];
  EXPECT_EQ(noRow.back(), (nlohmann::json{{"step", "refused"}, {"reason", "no_row"}}));
}

TEST_P(ExplainTest, KindThreeAllowsEverything) {
  BuildWorld();
  world().SetKind(PermissionWorld::kDataSource, 3);
  // User 5 has no group and NOPE has no row, a pair refused in the grid test, so only the kind can
  // allow it here.
  RunResult explain = Zandrik({"explain", "5", "NOPE", "1"});
  EXPECT_EQ(explain.status, 0) << explain.err;
  EXPECT_NE(explain.out.find("kind 3: permissions are not enforced"), std::string::npos);
  EXPECT_EQ(Zandrik({"check", "5", "NOPE", "1"}).out, "allowed\n");
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(ExplainTest);

}  // namespace
}  // namespace zandrik::testing
