// Whom an SQLite data source trusts: setup makes the database file and the folder it creates
// writable by no users but their owner and group, and doctor (and setup, for a folder that was
// there) warns where other users may write the file or its folder. POSIX mode bits: on Windows
// access is an ACL's, which the tool does not look at.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

bool OthersMayWrite(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0;
}

// Every file and folder made in the test may be written by everyone unless the tool says no.
class SqliteTrustTest : public CliTest {
 protected:
  void SetUp() override { previous_ = ::umask(0); }
  void TearDown() override { ::umask(previous_); }

  mode_t previous_ = 0;
};

TEST_F(SqliteTrustTest, SetupMakesTheFileAndItsFolderWritableByNoOneElse) {
  const std::string folder = dir().File("store");
  const std::string database = folder + "/perm.db";
  RunResult setup = Zandrik({"setup", "--sqlite", database, "--config-dir", folder});
  ASSERT_EQ(setup.status, 0) << setup.err;
  EXPECT_EQ(setup.err, "");
  EXPECT_FALSE(OthersMayWrite(database));
  EXPECT_FALSE(OthersMayWrite(folder));

  RunResult doctor = ZandrikHere({"--config-dir", folder, "doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_EQ(doctor.err, "");
}

TEST_F(SqliteTrustTest, DoctorWarnsWhenOthersMayWriteTheFileOrItsFolder) {
  const std::string folder = dir().File("store");
  const std::string database = folder + "/perm.db";
  ASSERT_EQ(Zandrik({"setup", "--sqlite", database, "--config-dir", folder}).status, 0);
  const struct {
    const char* name;
    std::string opened;
    std::string said;
  } kCases[] = {
      {"file", database, "the database file " + database + " may be written by every user"},
      {"folder", folder, "the database's folder " + folder + " may be written by every user"},
  };
  std::size_t expected = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(c.opened.c_str(), 0777), 0);
    ++expected;
    RunResult doctor = ZandrikHere({"--config-dir", folder, "doctor"});
    EXPECT_EQ(doctor.status, 0) << "a warning leaves the exit status as it is";
    EXPECT_NE(doctor.err.find("zandrik: warning: " + c.said), std::string::npos) << doctor.err;
    EXPECT_NE(doctor.err.find("(chmod o-w '" + c.opened + "')"), std::string::npos) << doctor.err;
    EXPECT_EQ(Lines(doctor.err).size(), expected) << doctor.err;

    RunResult json = ZandrikHere({"--config-dir", folder, "doctor", "--json"});
    nlohmann::json found = nlohmann::json::parse(json.out);
    EXPECT_EQ(found["warnings"].size(), expected) << json.out;
    EXPECT_TRUE(found["ok"].get<bool>());
  }
  // The fix works when followed.
  ASSERT_EQ(::chmod(database.c_str(), 0775), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  EXPECT_EQ(ZandrikHere({"--config-dir", folder, "doctor"}).err, "");
}

TEST_F(SqliteTrustTest, SetupInAFolderThatOthersMayWriteSaysSo) {
  const std::string folder = dir().File("shared");
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  RunResult setup = Zandrik({"setup", "--sqlite", folder + "/perm.db"});
  EXPECT_EQ(setup.status, 0) << setup.err;
  EXPECT_FALSE(OthersMayWrite(folder + "/perm.db"));
  EXPECT_TRUE(OneMessage(setup, "warning: the database's folder " + folder)) << setup.err;
}

}  // namespace
}  // namespace zandrik::testing
