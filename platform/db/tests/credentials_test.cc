#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "db_fixture.h"

namespace qirra::db::testing {
namespace {

class CredentialsTest : public DbTest {
 protected:
  DataSource Central() {
    WriteRegistry(
        "[central]\ndriver=postgresql\nconninfo=dbname=perm\nlogin=zandrik\n"
        "password_file=central.pw\n");
    return FindDataSource("central").value();
  }
};

TEST_F(CredentialsTest, SqliteGivesEmptyCredentials) {
  std::optional<Credentials> credentials = CredentialsFor(SqliteSource());
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->login(), "");
  EXPECT_EQ(credentials->password(), "");
}

TEST_F(CredentialsTest, PostgresqlWithoutPasswordFileGivesTheLoginAlone) {
  WriteRegistry("[central]\ndriver=postgresql\nconninfo=dbname=perm\nlogin=zandrik\n");
  std::optional<Credentials> credentials = CredentialsFor(FindDataSource("central").value());
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->login(), "zandrik");
  EXPECT_EQ(credentials->password(), "");
}

struct PasswordFileCase {
  const char* label;
  const char* content;
  mode_t mode;
  std::optional<std::string> password;
  const char* problem;  // a part of PasswordFileProblem's text when refused
};

const PasswordFileCase kPasswordFileCases[] = {
    {"owner only", "s3cret\n", 0600, "s3cret", ""},
    {"owner read only, CR LF", "s3cret\r\nsecond line\r\n", 0400, "s3cret", ""},
    {"no line end", "s3cret", 0600, "s3cret", ""},
    // An empty password would be sent as none, and the server's refusal would name the
    // connection, not the file.
    {"empty file", "", 0600, std::nullopt, "its first line is empty"},
    {"empty first line", "\ns3cret\n", 0600, std::nullopt, "its first line is empty"},
    {"readable by group", "s3cret\n", 0640, std::nullopt, "(mode 0640): make it owner-only"},
    {"writable by group", "s3cret\n", 0620, std::nullopt, "(mode 0620)"},
    {"readable by others", "s3cret\n", 0604, std::nullopt, "(mode 0604)"},
    {"writable by others", "s3cret\n", 0602, std::nullopt, "(mode 0602)"},
    {"too long a line", nullptr, 0600, std::nullopt, "longer than 4096 bytes"},
};

TEST_F(CredentialsTest, PasswordFileMustBeOwnerOnly) {
  DataSource central = Central();
  for (const PasswordFileCase& c : kPasswordFileCases) {
    SCOPED_TRACE(c.label);
    std::string content = c.content != nullptr ? c.content : std::string(5000, 'x');
    std::remove(central.passwordFile.c_str());  // an earlier case may have left it read-only
    std::string path = dir_.Write("central.pw", content);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    std::optional<Credentials> credentials = CredentialsFor(central);
    ASSERT_EQ(credentials.has_value(), c.password.has_value());
    std::string problem = PasswordFileProblem(central);
    if (!credentials) {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
      EXPECT_EQ(problem.find("s3cret"), std::string::npos) << "the password is never shown";
      continue;
    }
    EXPECT_EQ(problem, "");
    EXPECT_EQ(credentials->login(), "zandrik");
    EXPECT_EQ(credentials->password(), *c.password);
  }
}

// The password read once is given again only while the file is untouched: each change made
// after a first read is seen at the next call, however small (the same size, at once).
TEST_F(CredentialsTest, APasswordFileChangedAfterItWasReadIsReadAgain) {
  DataSource central = Central();
  const std::string path = central.passwordFile;
  auto rewriteInPlace = [&] {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "other1", 6, 0), 6);
    close(fd);
  };
  auto replace = [&] {
    std::string fresh = dir_.Write("central.pw.new", "other1\n");
    ASSERT_EQ(chmod(fresh.c_str(), 0600), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  };
  struct Change {
    const char* label;
    std::function<void()> make;
    std::optional<std::string> password;
  };
  const Change changes[] = {
      {"rewritten in place, same size", rewriteInPlace, "other1"},
      {"replaced by rename", replace, "other1"},
      {"made readable by its group", [&] { ASSERT_EQ(chmod(path.c_str(), 0640), 0); },
       std::nullopt},
      {"removed", [&] { ASSERT_EQ(std::remove(path.c_str()), 0); }, std::nullopt},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    std::remove(path.c_str());
    ASSERT_EQ(chmod(dir_.Write("central.pw", "s3cret\n").c_str(), 0600), 0);
    for (int read = 0; read < 2; ++read) {
      std::optional<Credentials> first = CredentialsFor(central);
      ASSERT_TRUE(first);
      ASSERT_EQ(first->password(), "s3cret");
    }
    change.make();
    std::optional<Credentials> after = CredentialsFor(central);
    ASSERT_EQ(after.has_value(), change.password.has_value());
    if (after) {
      EXPECT_EQ(after->password(), *change.password);
    }
  }
}

TEST_F(CredentialsTest, MissingPasswordFileIsRefused) {
  EXPECT_FALSE(CredentialsFor(Central()));
  EXPECT_NE(PasswordFileProblem(Central()).find("cannot be opened (No such file"),
            std::string::npos);
}

TEST_F(CredentialsTest, PasswordFileThatIsADirectoryIsRefused) {
  DataSource central = Central();
  ASSERT_EQ(mkdir(central.passwordFile.c_str(), 0700), 0);
  EXPECT_FALSE(CredentialsFor(central));
  EXPECT_EQ(PasswordFileProblem(central), "it is not a regular file");
}

TEST(Credentials, CopiesAndAssignmentsKeepTheirOwnValues) {
  Credentials a("alice", "pw-a");
  Credentials b(a);
  Credentials c("carol", "a much longer password than the short string buffer holds");
  c = a;
  a = Credentials("bob", "pw-b");
  EXPECT_EQ(b.login(), "alice");
  EXPECT_EQ(b.password(), "pw-a");
  EXPECT_EQ(c.login(), "alice");
  EXPECT_EQ(c.password(), "pw-a");
  EXPECT_EQ(a.login(), "bob");
  EXPECT_EQ(a.password(), "pw-b");
}

}  // namespace
}  // namespace qirra::db::testing
