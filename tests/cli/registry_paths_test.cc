// A path in datasources.ini is code page 936 text like the rest of the file, on every system:
// setup writes it so (relative to the settings folder when the database lies inside it), the
// library opens the file it names, and messages and JSON show it in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"
#include "qirra/codepage.h"
#include "qirra/os.h"

namespace zandrik::testing {
namespace {

// The tests make folders with std::filesystem from UTF-8 names, which are the system's names
// on POSIX only; on Windows the same rules are the platform's own path text (code page 936).
#ifndef _WIN32

std::string Cp936(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(qirra::Utf8ToCp936(utf8, out));
  return out;
}

class RegistryPathsTest : public CliTest {
 protected:
  // setup --sqlite `database`, register, grant 7 REPORT 7; then the check must answer allowed.
  void SetUpAt(const std::string& database) const {
    RunResult setup = Zandrik({"setup", "--sqlite", database});
    ASSERT_EQ(setup.status, 0) << setup.err;
    ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
    ASSERT_EQ(Zandrik({"grant", "7", "REPORT", "7"}).status, 0);
    ASSERT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
  }

  std::string Registry() const { return ReadFile(dir().File("datasources.ini")); }
};

TEST_F(RegistryPathsTest, ADatabaseInTheSettingsFolderIsWrittenRelativeInCodePage936) {
  std::filesystem::create_directories(dir().File("报表"));
  SetUpAt(qirra::os::Join(dir().File("报表"), "perm.db"));
  EXPECT_NE(Registry().find("path = " + Cp936("报表") + "/perm.db\n"), std::string::npos)
      << Registry();
  nlohmann::json doctor = nlohmann::json::parse(Zandrik({"doctor", "--json"}).out);
  EXPECT_EQ(doctor["ok"], true);
  EXPECT_EQ(doctor["database"]["path"], qirra::os::Join(dir().File("报表"), "perm.db"));
  EXPECT_EQ(doctor["warnings"], nlohmann::json::array());
}

TEST_F(RegistryPathsTest, ADatabaseElsewhereIsWrittenAbsoluteInCodePage936) {
  TempDir elsewhere;
  const std::string folder = qirra::os::Join(elsewhere.path(), "数据");
  std::filesystem::create_directories(folder);
  const std::string database = qirra::os::Join(folder, "perm.db");
  SetUpAt(database);
  EXPECT_NE(Registry().find("path = " + Cp936(database) + "\n"), std::string::npos) << Registry();
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("SQLite " + database + " (found)"), std::string::npos) << doctor.out;
}

TEST_F(RegistryPathsTest, APathThatCodePage936CannotHoldIsRefused) {
  const std::string before = State();
  RunResult setup = Zandrik({"setup", "--sqlite", dir().File("한.db")});
  EXPECT_EQ(setup.status, 2);
  EXPECT_TRUE(OneMessage(setup,
                         "cannot be written in datasources.ini, whose text is code page "
                         "936 (GBK): it has characters that GBK does not hold"));
  EXPECT_EQ(State(), before);
}

// What setup wrote before paths were code page 936 text: UTF-8 in the 936 file. It is still
// read as UTF-8, and doctor says how to write it anew.
TEST_F(RegistryPathsTest, AUtf8PathThatSetupWroteBeforeStillWorksAndDoctorSaysHowToRewriteIt) {
  TempDir elsewhere;
  const std::string folder = qirra::os::Join(elsewhere.path(), "数据");
  std::filesystem::create_directories(folder);
  const std::string database = qirra::os::Join(folder, "perm.db");
  SetUpAt(database);
  std::string registry = Registry();
  const std::string written = "path = " + Cp936(database);
  ASSERT_NE(registry.find(written), std::string::npos);
  registry.replace(registry.find(written), written.size(), "path = " + database);
  dir().Write("datasources.ini", registry);

  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0);
  const std::string fix = "zandrik setup --sqlite " + database + " --dsn perm --force";
  EXPECT_TRUE(OneMessage(doctor, "is written in UTF-8, as setup wrote paths before"));
  EXPECT_NE(doctor.err.find("run '" + fix + "'"), std::string::npos) << doctor.err;

  ASSERT_EQ(Zandrik({"setup", "--sqlite", database, "--dsn", "perm", "--force"}).status, 0);
  EXPECT_NE(Registry().find(written + "\n"), std::string::npos);
  RunResult after = Zandrik({"doctor"});
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(Zandrik({"check", "7", "REPORT", "7"}).out, "allowed\n");
}
#endif

}  // namespace
}  // namespace zandrik::testing
