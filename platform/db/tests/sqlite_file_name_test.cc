// An SQLite data source whose path holds Chinese characters is the file of that name: SQLite
// is handed the path in the form it reads (the bytes on POSIX, UTF-8 on Windows).
#include <string>

#include "db_fixture.h"
#include "qirra/os.h"

namespace qirra::db::testing {
namespace {

TEST_F(DbTest, AnSqliteFileInAChineseFolderIsTheFileOfThatName) {
  const std::string folder = "\xB1\xA8\xB1\xED";  // 报表 in code page 936
  dir_.Write(folder + "/placeholder", "");
  DataSource source = SqliteSource("perm", folder + "/perm.db");
  Lease lease = Acquire(source, Credentials(), OpenMode::kCreate);
  ASSERT_TRUE(lease);
  ASSERT_EQ(lease->Exec("CREATE TABLE t (a TEXT)"), Status::kOk);
  lease.reset();
  DropIdleConnections();
  EXPECT_TRUE(os::RegularFileIdentity(os::Join(os::Join(dir_.path(), folder), "perm.db")));
}

}  // namespace
}  // namespace qirra::db::testing
