// The bash completion in a bash without the bash-completion package: what it offers for a
// command line, data-source names included, and nothing on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

class CompletionTest : public CliTest {
 protected:
  void SetUp() override {
    // 报表 in code page 936, as datasources.ini holds a section name; a name with a blank and
    // one with a ']' inside (the last ']' ends it).
    dir().Write("cfg/datasources.ini",
                "; data sources\r\n[perm]\r\ndriver = sqlite\r\npath = perm.db\r\n"
                "[second]\r\ndriver = sqlite\r\npath = second.db\r\n"
                "[\xB1\xA8\xB1\xED]\r\npath = b.db\r\n[ two words ]\r\n[a]b]\r\n");
    dir().Write("perm.db", "");
  }

  // The words offered for the command line `line` (the last word, possibly empty, is the one
  // being completed), one a line, sorted; `env` is put before the call.
  std::string Offered(const std::string& line, const std::string& env = "") {
    const std::string script = "source '" + std::string(ZANDRIK_COMPLETION_PATH) + "'\n" + env +
                               "\nCOMP_LINE='" + line +
                               "'\nread -ra COMP_WORDS <<<\"$COMP_LINE\"\n" +
                               "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n" +
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_zandrik\n" +
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    RunResult result = RunProgram("/bin/bash", {"--norc", "--noprofile", "-c", script},
                                  {dir().path(), "", {{"QIRRA_CONFIG_DIR", std::nullopt}}});
    EXPECT_EQ(result.status, 0) << line << "\n" << result.err;
    EXPECT_EQ(result.err, "") << line;
    return result.out;
  }
};

TEST_F(CompletionTest, WorksWithoutTheBashCompletionPackage) {
  EXPECT_EQ(Offered("zandrik us"), "use\nusers\n");
  EXPECT_EQ(Offered("zandrik he"), "help\n");
  EXPECT_EQ(Offered("zandrik ser"), "serve\n");
  EXPECT_EQ(Offered("zandrik serve --tls-cert c --l"), "--listen\n");
  EXPECT_EQ(Offered("zandrik check 7 --st"), "--stdin\n");
  EXPECT_EQ(Offered("zandrik restore --d"), "--dry-run\n");
  EXPECT_EQ(Offered("zandrik help gr"), "grant\ngroups\n");
  EXPECT_EQ(Offered("zandrik setup --sqlite pe"), "perm.db\n");
  EXPECT_EQ(Offered("zandrik --config-dir c"), "cfg\n");
}

TEST_F(CompletionTest, CompletesTheDataSourcesOfTheFolderTheToolWouldRead) {
  const std::string all = "a]b\nperm\nsecond\ntwo words\n报表\n";
  EXPECT_EQ(Offered("zandrik --config-dir cfg use "), all);
  EXPECT_EQ(Offered("zandrik --config-dir=cfg init-db s"), "second\n");
  EXPECT_EQ(Offered("zandrik --config-dir cfg --dsn p"), "perm\n");
  EXPECT_EQ(Offered("zandrik --dsn ", "QIRRA_CONFIG_DIR=cfg"), all);
  EXPECT_EQ(Offered("zandrik use ", "cd cfg"), all);
  EXPECT_EQ(Offered("zandrik use "), "--help\n--json\n--yes\n")
      << "no datasources.ini in the current folder: only the options";
}

// The bash completion offers every command that --help lists, and no other.
TEST_F(CliTest, TheCompletionKnowsEveryCommand) {
  std::vector<std::string> commands;
  bool listing = false;
  for (const std::string& line : Lines(Zandrik({"--help"}).out)) {
    if (line.starts_with("Subcommands:")) {
      listing = true;
      continue;
    }
    if (!listing) continue;
    if (!line.starts_with("  ")) break;
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    if (!name.empty()) commands.push_back(name);
  }
  ASSERT_GE(commands.size(), 12u);
  const std::string completion = ReadFile(ZANDRIK_COMPLETION_PATH);
  std::size_t at = completion.find("local commands=\"");
  ASSERT_NE(at, std::string::npos);
  std::string listed = completion.substr(at + 16, completion.find('"', at + 16) - at - 16);
  std::vector<std::string> completed;
  for (std::size_t i = 0; i < listed.size();) {
    std::size_t end = listed.find(' ', i);
    if (end == std::string::npos) end = listed.size();
    completed.push_back(listed.substr(i, end - i));
    i = end + 1;
  }
  std::sort(commands.begin(), commands.end());
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ(completed, commands);
}

}  // namespace
}  // namespace zandrik::testing
