// The sample host, built like any host against libzandrik, runs the four ways of use.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// The host's lines. A Windows host writes text in the C library's text mode, "\r\n" a line.
std::vector<std::string> HostLines(const std::string& out) {
  std::vector<std::string> lines = Lines(out);
  for (std::string& line : lines)
    if (line.ends_with('\r')) line.pop_back();
  return lines;
}

class SampleHostTest : public BackendCliTest {
 protected:
  RunResult Host(const std::vector<std::string>& args) const {
    // A host finds the settings through QIRRA_CONFIG_DIR, as the library does.
    return RunProgram(SampleHostPath(), args,
                      {dir().path(), "", {{"QIRRA_CONFIG_DIR", dir().path()}}});
  }
};

TEST_P(SampleHostTest, RegistersDrivesTheTreeAndChecksBothWays) {
  ASSERT_EQ(Setup().status, 0);
  RunResult first = Host({"--app-dir", ExampleAppDir(), "7", "REPORT", "7"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  std::vector<std::string> lines = HostLines(first.out);
  ASSERT_EQ(lines.size(), 4u) << first.out;
  EXPECT_EQ(lines[0], "1. registration: _ZandrikInit done");
  EXPECT_EQ(lines[1],
            "2. host-driven registration of the nodes keyed HOST-TOOLS, 90 and 9000001: root node "
            "3000001, class node 3000001000003, plug-in node 3000001000003000001, menu node "
            "3000001000003000001000001");
  EXPECT_EQ(lines[2], "3. single check: user 7, REPORT 7: refused");
  EXPECT_EQ(lines[3], "4. cache object: user 7 (no groups), REPORT 7: refused");

  // The catalogue's nodes and the host's own are in one tree.
  RunResult tree = Zandrik({"tree"});
  EXPECT_NE(tree.out.find("工具  key HOST-TOOLS  code 3000001000003"), std::string::npos)
      << tree.out;
  EXPECT_NE(tree.out.find("About  key 9000001"), std::string::npos) << tree.out;

  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  RunResult granted = Host({"7", "report", "7"});
  ASSERT_EQ(granted.status, 0) << granted.out << granted.err;
  lines = HostLines(granted.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "3. single check: user 7, report 7: allowed");
  EXPECT_EQ(lines[3], "4. cache object: user 7 (has groups), report 7: allowed");
  // The second run found every node instead of adding one: 14 of the catalogue, 3 of the host.
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_NE(doctor.out.find("answers, 17 groups"), std::string::npos) << doctor.out;
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(SampleHostTest);

}  // namespace
}  // namespace zandrik::testing
