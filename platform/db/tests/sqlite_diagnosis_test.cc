// DiagnoseSqlite on database files broken in each of the ways a site meets: it names the
// fault with SQLite's own words and changes nothing.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "db_fixture.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

// Sets or clears a file's immutable attribute, which holds against the superuser too, so that
// a test run as root still meets a file it cannot write. False where the file system has none.
bool SetImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// A database of a table over many pages, closed, so that the file alone holds it.
void MakeDatabase(const std::string& path) {
  auto raw = RawDatabase::OpenSqlite(path, RawDatabase::SqliteMode::kCreate);
  ASSERT_EQ(raw->Exec("PRAGMA page_size = 4096; CREATE TABLE t (v TEXT); "
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                      "WHERE i < 400) INSERT INTO t SELECT printf('%0100d', i) FROM n; "
                      "CREATE INDEX t_v ON t (v)"),
            RawResult::kOk);
}

// Overwrites `length` bytes of the file at `offset` with 0xFF.
void Damage(const std::string& path, std::streamoff offset, std::size_t length) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file << std::string(length, '\xFF');
}

class SqliteDiagnosisTest : public DbTest {
 protected:
  std::string Path(const char* name = "perm.db") const { return dir_.File(name); }
};

TEST_F(SqliteDiagnosisTest, NamesEachFaultInSqlitesWords) {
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
    std::remove(Path().c_str());
    MakeDatabase(Path());
    c.breakIt(Path());
    std::string before = zandrik::testing::ReadFile(Path());
    SqliteDiagnosis found = DiagnoseSqlite(Path(), /*writeProbe=*/true);
    EXPECT_EQ(found.fault, c.fault) << found.reason;
    EXPECT_NE(found.reason.find(c.reason), std::string::npos) << found.reason;
    EXPECT_EQ(found.reason.empty(), c.fault == SqliteFault::kNone) << found.reason;
    EXPECT_EQ(zandrik::testing::ReadFile(Path()), before) << "the look changed the file";
    EXPECT_FALSE(std::ifstream(Path() + "-journal").good());
  }
  SqliteDiagnosis folder = DiagnoseSqlite(dir_.File("no/such/perm.db"), true);
  EXPECT_EQ(folder.fault, SqliteFault::kFolderMissing);
  EXPECT_NE(folder.reason.find(dir_.File("no/such")), std::string::npos) << folder.reason;
}

TEST_F(SqliteDiagnosisTest, AFileThatCannotBeWrittenIsReadOnlyToTheWriteProbeOnly) {
  MakeDatabase(Path());
  ASSERT_EQ(chmod(Path().c_str(), 0444), 0);
  if (geteuid() == 0 && !SetImmutable(Path(), true)) {
    GTEST_SKIP()
        << "root writes a write-protected file, and this file system has no immutable files";
  }
  SqliteDiagnosis probed = DiagnoseSqlite(Path(), true);
  SqliteDiagnosis looked = DiagnoseSqlite(Path(), false);
  if (geteuid() == 0) {
    ASSERT_TRUE(SetImmutable(Path(), false));  // so that the folder can be removed
  }
  EXPECT_EQ(probed.fault, SqliteFault::kReadOnly);
  EXPECT_NE(probed.reason.find("readonly database"), std::string::npos) << probed.reason;
  EXPECT_EQ(looked.fault, SqliteFault::kNone);
}

}  // namespace
}  // namespace qirra::db::testing
