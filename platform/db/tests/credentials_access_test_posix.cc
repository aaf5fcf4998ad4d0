// The password file's mode: any bit for the group or for others refuses it.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "credentials_fixture.h"

namespace qirra::db::testing {
namespace {

TEST_F(CredentialsTest, EveryModeBitForOthersRefusesThePasswordFile) {
  const struct {
    mode_t mode;
    const char* problem;  // empty when the file is read
  } kCases[] = {
      {0600, ""},
      {0400, ""},
      {0640, "(mode 0640): make it owner-only"},
      {0620, "(mode 0620)"},
      {0604, "(mode 0604)"},
      {0602, "(mode 0602)"},
  };
  DataSource central = Central();
  std::string path = dir_.Write("central.pw", "s3cret\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ExpectVerdict(central, c.problem);
  }
}

}  // namespace
}  // namespace qirra::db::testing
