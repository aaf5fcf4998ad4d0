// The tool's text is UTF-8 on every system, whatever the files and tables hold (code page 936)
// and however the system hands over arguments (bytes on POSIX, UTF-16 on Windows): Chinese
// names of groups and folders go in as arguments and come back out of a pipe byte for byte,
// each line ending in "\n" alone.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "qirra/os.h"

namespace zandrik::testing {
namespace {

TEST_F(CliTest, ChineseNamesMakeTheRoundTripThroughArgumentsFilesAndPipes) {
  // A configuration folder named 报表 (report) in the test's folder.
  const std::string folder = qirra::os::Join(dir().path(), "报表");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--config-dir", folder});
    return RunProgram(CliPath(), args, {dir().path(), "", {{"QIRRA_CONFIG_DIR", std::nullopt}}});
  };
  const std::string database = qirra::os::Join(folder, "perm.db");
  RunResult setup = run({"setup", "--sqlite", database});
  ASSERT_EQ(setup.status, 0) << setup.err;
  EXPECT_EQ(Lines(setup.out).at(0),
            "wrote " + qirra::os::Join(folder, "qirraconfig.ini") + ": data source [perm]");
  ASSERT_EQ(run({"register", "--app-dir", ExampleAppDir()}).status, 0);

  const struct {
    std::vector<std::string> args;
    std::string out;  // exactly
  } kCases[] = {
      {{"grant", "7", "报表类"}, "granted: user 7 holds REPORT (key 报表类, code 3000001000001)\n"},
      {{"groups", "7"}, "REPORT  key 报表类  code 3000001000001\n"},
      {{"grant", "7", "REPORT", "7"},
       "granted: user 7 holds 打开报表 (key 1200007, code 3000001000001000001000001)\n"},
      {{"check", "7", "REPORT", "7"}, "allowed\n"},
  };
  for (const auto& c : kCases) {
    RunResult result = run(c.args);
    EXPECT_EQ(result.status, 0) << c.args[0] << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[0];
  }

  RunResult groups = run({"groups", "7", "--json"});
  ASSERT_EQ(groups.status, 0) << groups.err;
  nlohmann::json list = nlohmann::json::parse(groups.out)["groups"];
  ASSERT_EQ(list.size(), 2u) << groups.out;
  EXPECT_EQ(list[0]["key"], "报表类");
  EXPECT_EQ(list[1]["name"], "打开报表");

  RunResult doctor = run({"doctor", "--json"});
  ASSERT_EQ(doctor.status, 0) << doctor.out;
  nlohmann::json found = nlohmann::json::parse(doctor.out);
  EXPECT_EQ(found["settings"]["path"], qirra::os::Join(folder, "qirraconfig.ini"));
  EXPECT_EQ(found["settings"]["found"], true);
  EXPECT_EQ(found["database"]["path"], database);
  EXPECT_EQ(found["data_source"], "perm");
}

}  // namespace
}  // namespace zandrik::testing
