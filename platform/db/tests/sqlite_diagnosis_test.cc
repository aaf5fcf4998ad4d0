// DiagnoseSqlite on database files broken in each of the ways a site meets: it names the
// fault with SQLite's own words and changes nothing.
#include <fstream>
#include <functional>
#include <string>

#include "db_fixture.h"
#include "file_state.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

// A database of a table over many pages, closed, so that the file alone holds it.
void MakeDatabase(const std::string& path) {
  // The connection is a local variable, so it closes when the function returns, before a test
  // reads or damages the file.
  auto raw = RawDatabase::OpenSqlite(path, RawDatabase::SqliteMode::kCreate);
  // The page size comes first because SQLite fixes it when the database gets its first content.
  // 400 rows of 100 digits are 40,000 bytes of text, about ten pages of 4096, and the index stores
  // them again.
  ASSERT_EQ(raw->Exec("PRAGMA page_size = 4096; CREATE TABLE t (v TEXT); "
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < 400) INSERT INTO t SELECT printf('%0100d', i) FROM n; "
                      "CREATE INDEX t_v ON t (v)"),
            RawResult::kOk);
}

// Overwrites `length` bytes of the file at `offset` with 0xFF.
void Damage(const std::string& path, std::streamoff offset, std::size_t length) {
  // Opening for both reading and writing keeps the rest of the file, where opening for writing
  // alone would truncate it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file << std::string(length, '\xFF');
}

class SqliteDiagnosisTest : public DbTest {
 protected:
  std::string Path(const char* name = "perm.db") const { return dir_.File(name); }
};

TEST_F(SqliteDiagnosisTest, NamesEachFaultInSqlitesWords) {
  // The page case writes from byte 3 * 4096 + 100 = 12388 for 2000 bytes, which stays inside the
  // fourth page (12288 to 16383) and leaves the header intact, so the file still opens as a
  // database.
  const struct {
    const char* name;
    std::function<void(const std::string& path)> breakIt;
    SqliteFault fault;
    const char* reason;  // part of it
  } kCases[] = {
      {"sound", [](const std::string&) {}, SqliteFault::kNone, ""},
      {"file missing", [](const std::string& path) { std::remove(path.c_str()); },
       SqliteFault::kFileMissing, "no such file"},
      {"header damaged", [](const std::string& path) { Damage(path, 0, 16); },
       SqliteFault::kNotADatabase, "file is not a database"},
      {"not a database at all",
       [](const std::string& path) { std::ofstream(path, std::ios::binary) << "[perm]\n"; },
       SqliteFault::kNotADatabase, "file is not a database"},
      {"pages damaged", [](const std::string& path) { Damage(path, 3 * 4096 + 100, 2000); },
       SqliteFault::kCorrupted, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new file: the table left by the case before would make CREATE TABLE
    // fail.
    std::remove(Path().c_str());
    MakeDatabase(Path());
    c.breakIt(Path());
    // The bytes are taken after the breakage, so the later comparison covers only what the
    // diagnosis did.
    std::string before = zandrik::testing::ReadFile(Path());
    SqliteDiagnosis found = DiagnoseSqlite(Path(), /*writeProbe=*/true);
    EXPECT_EQ(found.fault, c.fault) << found.reason;
    // An empty expected text is found in any string, so for damaged pages only the next check
    // demands that a reason is given.
    EXPECT_NE(found.reason.find(c.reason), std::string::npos) << found.reason;
    EXPECT_EQ(found.reason.empty(), c.fault == SqliteFault::kNone) << found.reason;
    EXPECT_EQ(zandrik::testing::ReadFile(Path()), before) << "the look changed the file";
    // SQLite keeps its rollback journal under this name beside the database; one left over would
    // be a trace of the write probe.
    EXPECT_FALSE(std::ifstream(Path() + "-journal").good());
  }
  SqliteDiagnosis folder = DiagnoseSqlite(dir_.File("no/such/perm.db"), true);
  EXPECT_EQ(folder.fault, SqliteFault::kFolderMissing);
  EXPECT_NE(folder.reason.find(dir_.File("no/such")), std::string::npos) << folder.reason;
}

TEST_F(SqliteDiagnosisTest, AFileThatCannotBeWrittenIsReadOnlyToTheWriteProbeOnly) {
  MakeDatabase(Path());
  // Both results are declared outside the block so that they are checked after the protection
  // object is gone.
  SqliteDiagnosis probed;
  SqliteDiagnosis looked;
  {
    zandrik::testing::WriteProtection protection(Path());
    if (!protection.gap().empty()) GTEST_SKIP() << protection.gap();
    probed = DiagnoseSqlite(Path(), true);
    looked = DiagnoseSqlite(Path(), false);
  }
  EXPECT_EQ(probed.fault, SqliteFault::kReadOnly);
  EXPECT_NE(probed.reason.find("readonly database"), std::string::npos) << probed.reason;
  // Without the probe nothing tries to write, so the same file shows no fault.
  EXPECT_EQ(looked.fault, SqliteFault::kNone);
}

}  // namespace
}  // namespace qirra::db::testing
