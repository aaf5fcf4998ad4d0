// The database file alone is complete once the tools have exited (their connections close, so
// SQLite folds its log into the file and removes it), and `zandrik backup` copies a database
// while others use it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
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
      {"no file", {"backup"}, 2, "FILE is missing: usage: zandrik backup"},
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

TEST_F(CleanCloseTest, RestoreRefusesAFileThatIsNoSoundPermissionDatabaseAndChangesNothing) {
  SetUpSample();
  std::string text = dir().Write("notes.txt", "not a database at all, but long enough to look");
  std::string other = dir().File("other.db");
  ASSERT_EQ(
      RawDatabase::OpenSqlite(other, RawDatabase::SqliteMode::kCreate)->Exec("CREATE TABLE t(x)"),
      qirra::db::testing::RawResult::kOk);
  std::string narrow = dir().File("narrow.db");
  ASSERT_EQ(Zandrik({"backup", narrow}).status, 0);
  ExecSql(narrow, "ALTER TABLE wk_memberships RENAME COLUMN group_id TO g");
  const std::vector<Refusal> kCases = {
      {"a missing file", {"restore", dir().File("missing.db")}, 2, "does not exist"},
      {"not a database", {"restore", text}, 3, "file is not a database"},
      {"another database", {"restore", other}, 3, "has no table FUN_PERMISSIONS"},
      {"a column missing", {"restore", narrow}, 3, "table wk_memberships has no column group_id"},
      {"dry run of another database", {"restore", "--dry-run", other}, 3, "nothing was changed"},
      {"the database itself", {"restore", dir().File("perm.db")}, 2, "is the data source's own"},
  };
  ExpectEachRefusedAndNothingChanged(kCases);
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).status, 1) << "the store still answers";
}

// What restore printed: the name of the copy that it kept, from "kept what it held in PATH (".
std::string KeptCopy(const RunResult& restore) {
  const std::string mark = "kept what it held in ";
  std::size_t at = restore.out.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  return restore.out.substr(at, restore.out.find(" (", at) - at);
}

TEST_F(CleanCloseTest, RestoreSaysWhatBothHoldAndADryRunStopsThere) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  ASSERT_EQ(Zandrik({"backup", dir().File("saved.db")}).status, 0);
  ASSERT_EQ(Zandrik({"revoke", "7", "1200007"}).status, 0);
  std::string before = State();

  RunResult dry = Zandrik({"restore", "--dry-run", dir().File("saved.db")});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(Lines(dry.out),
            (std::vector<std::string>{
                "data source [perm] (" + dir().File("perm.db") +
                    ") holds 8 rows, 14 nodes, 0 memberships",
                dir().File("saved.db") + " holds 8 rows, 14 nodes, 1 membership",
                "dry run: nothing was changed; without --dry-run the store would hold what " +
                    dir().File("saved.db") + " holds"}));
  EXPECT_EQ(State(), before);

  RunResult json = Zandrik({"restore", "--dry-run", "--json", dir().File("saved.db")});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["data_source"], "perm");
  EXPECT_EQ(found["dry_run"], true);
  EXPECT_EQ(found["kept"], nullptr);
  EXPECT_EQ(found["store"], (nlohmann::json{{"sound", true},
                                            {"problem", nullptr},
                                            {"row_count", 8},
                                            {"node_count", 14},
                                            {"membership_count", 0}}));
  EXPECT_EQ(found["restored"]["membership_count"], 1);
  EXPECT_EQ(State(), before);
}

TEST_F(CleanCloseTest, RestoreKeepsWhatItReplacedSoThatAnotherRestoreUndoesIt) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  ASSERT_EQ(Zandrik({"backup", dir().File("saved.db")}).status, 0);
  ASSERT_EQ(Zandrik({"revoke", "7", "1200007"}).status, 0);

  RunResult restore = Zandrik({"restore", dir().File("saved.db")});
  ASSERT_EQ(restore.status, 0) << restore.err;
  const std::string kept = KeptCopy(restore);
  ASSERT_TRUE(kept.starts_with(dir().File("perm.db.before-restore-"))) << restore.out;
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
  TempDir scratch;
  EXPECT_EQ(CopyAlone(scratch, kept), "8 rows, 14 groups");

  // Undone by restoring the copy; that copy is kept as it was, and the second restore keeps
  // its own under a name of its own.
  RunResult undo = Zandrik({"restore", kept});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "refused\n");
  const std::string second = KeptCopy(undo);
  EXPECT_NE(second, kept);
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(Exists(second));
  auto granted = RawDatabase::OpenSqlite(second, RawDatabase::SqliteMode::kReadOnly);
  EXPECT_EQ(granted->Text("SELECT count(*) FROM wk_memberships"), "1");
  auto revoked = RawDatabase::OpenSqlite(kept, RawDatabase::SqliteMode::kReadOnly);
  EXPECT_EQ(revoked->Text("SELECT count(*) FROM wk_memberships"), "0");

  RunResult json = Zandrik({"restore", "--json", dir().File("saved.db")});
  ASSERT_EQ(json.status, 0) << json.err;
  nlohmann::json found = nlohmann::json::parse(json.out);
  EXPECT_EQ(found["dry_run"], false);
  EXPECT_TRUE(Exists(found["kept"].get<std::string>()));
  EXPECT_EQ(found["store"]["membership_count"], 0);
}

TEST_F(CleanCloseTest, DoctorsFixForAFileThatIsNoDatabaseWorksWhenFollowed) {
  SetUpSample();
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
  ASSERT_EQ(Zandrik({"backup", dir().File("saved.db")}).status, 0);
  dir().Write("perm.db", "garbage\n");

  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 3);
  EXPECT_NE(doctor.err.find("'zandrik restore FILE'"), std::string::npos) << doctor.err;

  RunResult restore = Zandrik({"restore", dir().File("saved.db")});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_NE(restore.out.find("holds nothing that can be read"), std::string::npos) << restore.out;
  EXPECT_EQ(ReadFile(KeptCopy(restore)), "garbage\n") << "the replaced bytes are kept";
  EXPECT_EQ(Zandrik({"doctor"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
}

#ifndef _WIN32
TEST_F(CleanCloseTest, ABackupThatFailsOnAFullDiskLeavesNothingBehind) {
  SetUpSample();
  // Files may grow to 8 blocks of 512 bytes, far less than the database: each write past that
  // fails with EFBIG, as on a full disk (the signal that would end the tool is ignored).
  RunResult backup =
      RunProgram("/bin/sh",
                 {"-c", "ulimit -f 8 && trap '' XFSZ && exec \"$0\" \"$@\"", CliPath(),
                  "--config-dir", dir().path(), "backup", dir().File("saved.db")},
                 {.cwd = dir().path(), .input = "", .env = {}});
  EXPECT_EQ(backup.status, 3) << backup.out << backup.err;
  EXPECT_TRUE(OneMessage(backup, "failed"));
  for (const auto& entry : std::filesystem::directory_iterator(dir().path())) {
    std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("saved.db")) << name;
  }
}
#endif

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
