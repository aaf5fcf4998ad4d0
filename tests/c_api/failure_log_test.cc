// ZANDRIK_LOG: one line per failure cause from the nine functions and the C interface, one case
// per cause, on the real platform. This program sets ZANDRIK_LOG to a file of its own before the
// library is first called (the variable is read once per process); each case reads what was
// appended to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "integration_test.h"
#include "permission_world.h"
#include "test_backend.h"
#include "zandrik.h"
#include "zandrik_c.h"

namespace zandrik::testing {
namespace {

std::string g_logFile;

// What was appended to the log since the last call.
std::string NewLogLines() {
  static std::size_t seen = 0;
  std::ifstream in(g_logFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  std::string fresh = seen <= all.size() ? all.substr(seen) : all;
  seen = all.size();
  return fresh;
}

constexpr char kCatalogue[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<root><FunClass name=\"report\" demo=\"r\"><Plugin name=\"Report\" demo=\"d\" ID=\"12\">"
    "<Menu name=\"open\" ID=\"7\"/></Plugin></FunClass></root>\n";

// One cause: what the case does to a working world, the call that meets it, and the piece of
// the one line that the log must get.
struct Cause {
  const char* name;
  void (*breakIt)(PermissionWorld&);
  void (*call)(PermissionWorld&);
  const char* line;
};

void CheckOnce(PermissionWorld&) { _ZandrikFunIsExist(7, "REPORT", "7"); }
void BindCacheObject(PermissionWorld&) {
  CZandrikObj* cache = _FunPvCreate();
  _FunPvInitObj(cache, 7);
  _FunPvDelete(cache);
}
void Register(PermissionWorld& world) {
  world.dir().Write("XMLS/FUN_LIST.XML", kCatalogue);
  _ZandrikInit();
}
void Nothing(PermissionWorld&) {}
void Exec(PermissionWorld& world, const std::string& sql) {
  std::unique_ptr<qirra::db::testing::RawDatabase> db =
      qirra::db::testing::RawDatabase::Open(world.store(), "perm.db");
  ASSERT_EQ(db->Exec(sql), qirra::db::testing::RawResult::kOk) << sql;
}

const Cause kCauses[] = {
    {"SettingsNotFound", [](PermissionWorld& w) { w.RemoveSettings(); }, CheckOnce,
     "zandrik: settings not found: no qirraconfig.ini in "},
    {"NoNameInTheSettings", [](PermissionWorld& w) { w.NameDataSource(""); }, CheckOnce,
     "names no data source"},
    {"KindZero", [](PermissionWorld& w) { w.NameDataSource("nowhere"); }, CheckOnce,
     "data source [nowhere] is not in datasources.ini (kind 0), looked for in "},
    {"KindThree", [](PermissionWorld& w) { w.SetKind(PermissionWorld::kDataSource, 3); }, CheckOnce,
     "data source [perm] does not enforce permissions (kind 3): the check allows"},
    {"TableMissing",
     [](PermissionWorld& w) {
       w.AddDataSource("dironly", Schema::kDirectoryOnly);
       w.NameDataSource("dironly");
     },
     CheckOnce, "the table FUN_PERMISSIONS is missing in data source [dironly]"},
    {"DirectoryMissing",
     [](PermissionWorld& w) { Exec(w, "DROP TABLE wk_memberships; DROP TABLE wk_groups"); },
     BindCacheObject, "the group directory is missing in data source [perm]"},
    {"CatalogueUnreadable", Nothing,
     [](PermissionWorld& w) {
       w.dir().Write("XMLS/FUN_LIST.XML", "<root>\n<FunClass name=\"a\">\n</root>\n");
       _ZandrikInit();
     },
     "FUN_LIST.XML] unreadable: line 3"},
    {"WriteFailed",
     [](PermissionWorld& w) {
       Exec(w,
            "CREATE TRIGGER no_rows BEFORE INSERT ON FUN_PERMISSIONS "
            "BEGIN SELECT RAISE(ABORT, 'no rows'); END");
     },
     Register, "registration stopped: writing [the row of plug-in REPORT, menu 7] failed"},
    {"TextOutsideCodePage936", Nothing,
     [](PermissionWorld&) { zandrik_check(7, "REPORT\xF0\x9F\x98\x80", "7"); },
     "the plug-in name is no UTF-8 text that code page 936 can hold"},
    {"NotRegistered", Nothing, CheckOnce,
     "refused: plug-in [REPORT], menu [7] is not registered (no row in FUN_PERMISSIONS)"},
    {"NoGroup", Nothing, BindCacheObject, "refused: user 7 is in no function group"},
};

class FailureLogTest : public ::testing::TestWithParam<Cause> {
 protected:
  void SetUp() override {
    world_ = std::make_unique<PermissionWorld>(Backend::kSqlite);
    NewLogLines();
  }
  void TearDown() override { world_.reset(); }
  std::unique_ptr<PermissionWorld> world_;
};

TEST_P(FailureLogTest, OneLineForTheCause) {
  GetParam().breakIt(*world_);
  NewLogLines();  // what making the world wrote
  GetParam().call(*world_);
  std::string lines = NewLogLines();
  EXPECT_NE(lines.find(GetParam().line), std::string::npos) << lines;
  // One line: the first cause of the call, not the failures that follow from it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

INSTANTIATE_TEST_SUITE_P(Causes, FailureLogTest, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailureLogTest, ACallThatWorksWritesNothing) {
  PermissionWorld world(Backend::kSqlite);
  ASSERT_TRUE(world.AddRow({"12", "REPORT", "d", "7", "open", "1200007"}));
  std::string root = world.AddGroup("root", "", 1);
  ASSERT_TRUE(world.Grant(7, world.AddGroup("held", "1200007", 4, root)));
  NewLogLines();
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
  EXPECT_EQ(zandrik_check(7, "REPORT", "7"), 1);
  EXPECT_EQ(NewLogLines(), "");
}

// A refused login says so and names the data source, never the password it tried.
TEST(FailureLogTest, ALoginRefusedIsSaidWithoutThePassword) {
  std::optional<qirra::db::testing::PgServer> server =
      qirra::db::testing::PgServerFromEnvironment();
  if (!server) GTEST_SKIP() << qirra::db::testing::kNoPgServer;
  PermissionWorld world(Backend::kPostgresql);
  const std::string secret = "not-the-password-4711";
  std::string file = world.dir().Write("wrong.pw", secret + "\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  world.dir().Write("datasources.ini",
                    "[perm]\ndriver = postgresql\nconninfo = " + world.store().conninfo() +
                        "\nlogin = " + world.store().login() + "\npassword_file = " + file + "\n");
  NewLogLines();
  EXPECT_EQ(zandrik_check(7, "REPORT", "7"), ZANDRIK_E_LOGIN) << zandrik_last_failure_reason();
  _ZandrikFunIsExist(7, "REPORT", "7");
  std::string lines = NewLogLines();
  EXPECT_NE(lines.find("the server refused the login of data source [perm]"), std::string::npos)
      << lines;
  EXPECT_EQ(lines.find(secret), std::string::npos) << lines;
}

}  // namespace
}  // namespace zandrik::testing

int main(int argc, char** argv) {
  // A file of this process's own, set before the library's first call reads the variable.
  zandrik::testing::g_logFile =
      ::testing::TempDir() + "zandrik-log-" + std::to_string(static_cast<long>(getpid())) + ".log";
  std::remove(zandrik::testing::g_logFile.c_str());
  setenv("ZANDRIK_LOG", zandrik::testing::g_logFile.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::remove(zandrik::testing::g_logFile.c_str());
  return status;
}
