// register's progress as a person sees it: shown on stderr when stderr is a terminal (a
// pseudo-terminal here), never mixed into what a script reads on stdout, and absent when
// stderr is a pipe or when no run writes anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "generated_catalogue.h"

namespace zandrik::testing {
namespace {

class RegisterProgressTest : public CliTest {
 protected:
  RunResult Register(const std::vector<std::string>& extra, bool terminal) const {
    std::vector<std::string> args{"--config-dir", dir().path(), "register", "--app-dir", app_};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions options{dir().path(), "", {{"QIRRA_CONFIG_DIR", std::nullopt}}};
    options.stderrTerminal = terminal;
    return RunProgram(CliPath(), args, options);
  }

  std::string app_;
};

TEST_F(RegisterProgressTest, ShownOnATerminalOnly) {
  ASSERT_EQ(Setup().status, 0);
  app_ = WriteCatalogue(GeneratedCatalogue(1, 2, 30));
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool terminal;
    bool progress;
  } kCases[] = {
      {"a first run on a terminal", {}, true, true},
      {"a repeated run on a terminal", {}, true, true},
      {"--json on a terminal", {"--json"}, true, true},
      {"--verbose on a terminal", {"--verbose"}, true, true},
      {"--dry-run on a terminal: nothing runs", {"--dry-run"}, true, false},
      {"on a pipe", {}, false, false},
      {"--json on a pipe", {"--json"}, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RunResult run = Register(c.args, c.terminal);
    ASSERT_EQ(run.status, 0) << run.err;
    if (c.progress) {
      // One line, rewritten in place and ended once the last entry is done.
      EXPECT_EQ(run.err.rfind("\rregistering: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find("registering: 60/60 entries (100%), "), std::string::npos) << run.err;
      EXPECT_EQ(run.err.size() - run.err.find(", done\r\n"), 8u) << run.err;
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(run.out.find("registering:"), std::string::npos) << "progress went to stdout";
    if (!c.args.empty() && c.args[0] == "--json") {
      EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    }
  }
}

}  // namespace
}  // namespace zandrik::testing
