// zandrik register when the writes of the run fail: exit status 3, one line with the cause and
// what was written, and nothing written where nothing could be.
#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

class RegisterFailureTest : public BackendCliTest {};

TEST_P(RegisterFailureTest, AReadOnlyDataSourceExitsThreeWithTheCause) {
  ASSERT_EQ(Setup().status, 0);
  std::string registry = ReadFile(dir().File("datasources.ini"));
  std::size_t section = registry.find("[perm]\n");
  ASSERT_NE(section, std::string::npos) << registry;
  registry.insert(section + 7, "read_only = yes\n");
  dir().Write("datasources.ini", registry);
  std::string before = State();

  RunResult result = Zandrik({"register", "--app-dir", ExampleAppDir()});
  EXPECT_EQ(result.status, 3) << result.out << result.err;
  EXPECT_TRUE(OneMessage(result, "read-only")) << result.err;
  EXPECT_TRUE(OneMessage(result, "it wrote 0 rows and 0 new nodes"));
  EXPECT_EQ(result.out.find("registered"), std::string::npos) << result.out;
  EXPECT_EQ(State(), before);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(RegisterFailureTest);

}  // namespace
}  // namespace zandrik::testing
