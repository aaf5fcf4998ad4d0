// An SQLite data source whose path holds Chinese characters is the file of that name: the
// registry's code page 936 path is the system's file name (UTF-8 on POSIX, the platform's code
// page 936 path text on Windows), and SQLite is handed it in the form it reads.
#include <string>

#include "db_fixture.h"
#include "qirra/os.h"

namespace qirra::db::testing {
namespace {

TEST_F(DbTest, AnSqliteFileInAChineseFolderIsTheFileOfThatName) {
  const std::string written = "\xB1\xA8\xB1\xED";  // 报表 in code page 936
#ifdef _WIN32
  const std::string folder = written;
#else
  const std::string folder = "\xE6\x8A\xA5\xE8\xA1\xA8";  // 报表 in UTF-8
#endif
  dir_.Write(folder + "/placeholder", "");
  DataSource source = SqliteSource("perm", written + "/perm.db");
  Lease lease = Acquire(source, Credentials(), OpenMode::kCreate);
  ASSERT_TRUE(lease);
  ASSERT_EQ(lease->Exec("CREATE TABLE t (a TEXT)"), Status::kOk);
  lease.reset();
  DropIdleConnections();
  EXPECT_TRUE(os::RegularFileIdentity(os::Join(os::Join(dir_.path(), folder), "perm.db")));
}

}  // namespace
}  // namespace qirra::db::testing
