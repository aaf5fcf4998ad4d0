// The database file alone is complete once the tools have exited (their connections close, so
// SQLite folds its log into the file and removes it), and `zandrik backup` copies a database
// while others use it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "test_backend.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::RawDatabase;

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// The rows of FUN_PERMISSIONS and of the directory's groups in the SQLite file at `path`,
// read from a copy of that file alone, as a backup of it would be read.
std::string CopyAlone(const TempDir& scratch, const std::string& path) {
  std::string copy = scratch.File("copy.db");
  // Removed first: MinGW's libstdc++ 12 copies over no file, whatever the options say.
  std::filesystem::remove(copy);
  std::filesystem::copy_file(path, copy);
  auto db = RawDatabase::OpenSqlite(copy, RawDatabase::SqliteMode::kReadOnly);
  return db->Text("SELECT count(*) FROM FUN_PERMISSIONS") + " rows, " +
         db->Text("SELECT count(*) FROM wk_groups") + " groups";
}

// A command that zandrik must refuse with one message, changing nothing.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;
};

class CleanCloseTest : public CliTest {
 protected:
  void ExpectEachRefusedAndNothingChanged(const std::vector<Refusal>& refusals) {
    for (const Refusal& c : refusals) {
      SCOPED_TRACE(c.name);
      std::string before = State();
      RunResult result = Zandrik(c.args);
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_TRUE(OneMessage(result, c.message));
      EXPECT_EQ(State(), before);
    }
  }
};

TEST_F(CleanCloseTest, EveryCommandLeavesTheDatabaseFileCompleteAndNoLog) {
  TempDir scratch;
  std::string db = dir().File("perm.db");
  const std::vector<std::vector<std::string>> commands = {
      {"setup", "--sqlite", db},
      {"register", "--app-dir", ExampleAppDir()},
      {"grant", "7", "1200007"},
      {"check", "7", "REPORT", "7"},
      {"doctor"},
      {"revoke", "7", "1200007"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    RunResult result = Zandrik(command);
    EXPECT_LE(result.status, 1) << result.err;
    EXPECT_FALSE(Exists(db + "-wal"));
    EXPECT_FALSE(Exists(db + "-shm"));
    if (command.front() != "setup") {
      EXPECT_EQ(CopyAlone(scratch, db), "8 rows, 14 groups");
    }
  }
}

TEST_F(CleanCloseTest, BackupCopiesTheDatabaseWhileAnotherConnectionWritesToIt) {
  SetUpSample();
  // Another process's connection, mid-way through a write that it has not committed.
  auto writer = RawDatabase::OpenSqlite(dir().File("perm.db"));
  ASSERT_EQ(writer->Exec("BEGIN; DELETE FROM FUN_PERMISSIONS"), qirra::db::testing::RawResult::kOk);

  RunResult backup = Zandrik({"backup", dir().File("saved.db")});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(backup.out.find("saved.db"), std::string::npos) << backup.out;
  TempDir scratch;
  EXPECT_EQ(CopyAlone(scratch, dir().File("saved.db")), "8 rows, 14 groups");
  ASSERT_EQ(writer->Exec("ROLLBACK"), qirra::db::testing::RawResult::kOk);
}

TEST_F(CleanCloseTest, BackupRefusesWhatItCannotDoWithoutTouchingAnything) {
  SetUpSample();
  std::string existing = dir().Write("existing.db", "keep me");
  const std::vector<Refusal> kCases = {
      {"no file", {"backup"}, 2, "FILE is required"},
      {"an existing file", {"backup", existing}, 2, "already exists"},
      {"a missing folder", {"backup", dir().File("no/such/dir/saved.db")}, 2, "does not exist"},
      {"the database itself", {"backup", dir().File("perm.db")}, 2, "already exists"},
  };
  ExpectEachRefusedAndNothingChanged(kCases);
  EXPECT_EQ(ReadFile(existing), "keep me");
}

TEST_F(CleanCloseTest, RestoreTakesBackTheBackupWhileAnotherConnectionHoldsTheDatabase) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  ASSERT_EQ(Zandrik({"backup", dir().File("saved.db")}).status, 0);
  ASSERT_EQ(Zandrik({"revoke", "7", "1200007"}).status, 0);
  // A host's connection, open across the restore, reading between commits.
  auto host = RawDatabase::OpenSqlite(dir().File("perm.db"));
  ASSERT_EQ(host->Text("SELECT count(*) FROM wk_memberships"), "0");

  RunResult restore = Zandrik({"restore", dir().File("saved.db")});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(host->Text("SELECT count(*) FROM wk_memberships"), "1") << "the host sees it";
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
  EXPECT_TRUE(Exists(dir().File("saved.db"))) << "the backup is kept";
}

TEST_F(CleanCloseTest, RestoreRefusesAFileThatIsNoSoundDatabaseAndChangesNothing) {
  SetUpSample();
  std::string text = dir().Write("notes.txt", "not a database at all, but long enough to look");
  const std::vector<Refusal> kCases = {
      {"a missing file", {"restore", dir().File("missing.db")}, 2, "does not exist"},
      {"not a database", {"restore", text}, 3, "file is not a database"},
      {"the database itself", {"restore", dir().File("perm.db")}, 2, "is the data source's own"},
  };
  ExpectEachRefusedAndNothingChanged(kCases);
}

class BackupBackendTest : public BackendCliTest {};

TEST_P(BackupBackendTest, APostgresqlDataSourceIsBackedUpWithPgDump) {
  if (GetParam() != Backend::kPostgresql) GTEST_SKIP() << "about PostgreSQL";
  ASSERT_EQ(Setup().status, 0);
  std::string before = State();
  RunResult result = Zandrik({"backup", dir().File("saved.db")});
  EXPECT_EQ(result.status, 3);
  EXPECT_TRUE(OneMessage(result, "pg_dump"));
  EXPECT_FALSE(Exists(dir().File("saved.db")));
  EXPECT_EQ(State(), before);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(BackupBackendTest);

}  // namespace
}  // namespace zandrik::testing
