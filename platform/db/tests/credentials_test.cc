/*
 * Checks what CredentialsFor hands out for a data source and what PasswordFileProblem says when it
 * hands out nothing. The fixture tests write a registry into the test's own directory, look the
 * source up, and then create, alter or leave out central.pw before asking. An absent optional
 * means refusal, while present credentials may still hold an empty login or password. The last
 * test needs no files and checks the value semantics of Credentials alone.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "credentials_fixture.h"
#include "file_state.h"

namespace qirra::db::testing {
namespace {

using zandrik::testing::LetEveryoneRead;
using zandrik::testing::MakeOwnerOnly;

TEST_F(CredentialsTest, SqliteGivesEmptyCredentials) {
  std::optional<Credentials> credentials = CredentialsFor(SqliteSource());
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->login(), "");
  EXPECT_EQ(credentials->password(), "");
}

// Without a password_file entry, an empty password is a valid answer. An entry whose file has an
// empty first line is refused instead, as the table below shows.
TEST_F(CredentialsTest, PostgresqlWithoutPasswordFileGivesTheLoginAlone) {
  WriteRegistry("[central]\ndriver=postgresql\nconninfo=dbname=perm\nlogin=zandrik\n");
  std::optional<Credentials> credentials = CredentialsFor(FindDataSource("central").value());
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->login(), "zandrik");
  EXPECT_EQ(credentials->password(), "");
}

// One content and access setting of central.pw with its expected outcome. A null `content` stands
// for a line of 5000 bytes that the test builds, and an absent `password` means that the file is
// refused.
struct PasswordFileCase {
  const char* label;
  const char* content;
  bool everyoneReads;  // else owner-only
  std::optional<std::string> password;
  const char* problem;  // a part of PasswordFileProblem's text when refused
};

// Only the first line counts, without its line end: "s3cret\r\nsecond line\r\n" gives "s3cret".
const PasswordFileCase kPasswordFileCases[] = {
    {"owner only", "s3cret\n", false, "s3cret", ""},
    {"CR LF", "s3cret\r\nsecond line\r\n", false, "s3cret", ""},
    {"no line end", "s3cret", false, "s3cret", ""},
    // An empty password would be sent as none, and the server's refusal would name the
    // connection, not the file.
    {"empty file", "", false, std::nullopt, "its first line is empty"},
    {"empty first line", "\ns3cret\n", false, std::nullopt, "its first line is empty"},
    {"readable by everyone", "s3cret\n", true, std::nullopt, "others than its owner may use it"},
    {"too long a line", nullptr, false, std::nullopt, "longer than 4096 bytes"},
};

TEST_F(CredentialsTest, PasswordFileMustBeOwnerOnly) {
  DataSource central = Central();
  for (const PasswordFileCase& c : kPasswordFileCases) {
    SCOPED_TRACE(c.label);
    std::string content = c.content != nullptr ? c.content : std::string(5000, 'x');
    // Each case starts from a new file, so the access that the case before set does not carry
    // over. In the first round there is nothing to remove, hence the ignored result.
    std::remove(central.passwordFile.c_str());
    std::string path = dir_.Write("central.pw", content);
    ASSERT_TRUE(MakeOwnerOnly(path));
    if (c.everyoneReads) {
      ASSERT_TRUE(LetEveryoneRead(path));
    }
    std::optional<Credentials> credentials = CredentialsFor(central);
    std::string problem = PasswordFileProblem(central);
    ASSERT_EQ(credentials.has_value(), c.password.has_value()) << problem;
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

// Each change made to the file after a read is seen at the next call, however small (the same
// size, at once).
TEST_F(CredentialsTest, APasswordFileChangedAfterItWasReadIsReadAgain) {
  DataSource central = Central();
  const std::string path = central.passwordFile;
  // Opening for both reading and writing does not truncate: the six bytes of "other1" replace
  // those of "s3cret", and the line end, the size of 7 bytes and the file's access stay.
  auto rewriteInPlace = [&] {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.write("other1", 6).flush());
  };
  // The new file brings its own access along with the rename, so it must be owner-only beforehand
  // or it would be refused.
  auto replace = [&] {
    std::string fresh = dir_.Write("central.pw.new", "other1\n");
    ASSERT_TRUE(MakeOwnerOnly(fresh));
    ASSERT_TRUE(zandrik::testing::RenameOver(fresh, path));
  };
  struct Change {
    const char* label;
    std::function<void()> make;
    std::optional<std::string> password;
  };
  const Change changes[] = {
      {"rewritten in place, same size", rewriteInPlace, "other1"},
      {"replaced by rename", replace, "other1"},
      {"made readable by everyone", [&] { ASSERT_TRUE(LetEveryoneRead(path)); }, std::nullopt},
      {"removed", [&] { ASSERT_EQ(std::remove(path.c_str()), 0); }, std::nullopt},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.label);
    std::remove(path.c_str());
    ASSERT_TRUE(MakeOwnerOnly(dir_.Write("central.pw", "s3cret\n")));
    // The second read covers a repeated call on an unchanged file, so the change is tried after
    // both.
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

// Central() writes only the registry, so the file it names does not exist.
TEST_F(CredentialsTest, MissingPasswordFileIsRefused) {
  EXPECT_FALSE(CredentialsFor(Central()));
  std::string problem = PasswordFileProblem(Central());
  EXPECT_NE(problem.find("cannot be opened"), std::string::npos) << problem;
  EXPECT_NE(problem.find(zandrik::testing::kNoSuchFileWords), std::string::npos) << problem;
}

TEST_F(CredentialsTest, PasswordFileThatIsADirectoryIsRefused) {
  DataSource central = Central();
  ASSERT_TRUE(std::filesystem::create_directory(central.passwordFile));
  EXPECT_FALSE(CredentialsFor(central));
  EXPECT_EQ(PasswordFileProblem(central), "it is not a regular file");
}

// The long password makes the assignment to `c` replace a heap-held string by a short one.
// Reassigning `a` afterwards shows that `b` and `c` share nothing with it.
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
