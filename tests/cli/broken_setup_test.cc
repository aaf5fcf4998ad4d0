// Setups that do not work: doctor explains each in one line with its fix, and every command
// that needs the setup stops with the same line, exit status 3, writing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

// [数据源] 名称 = VALUE in code page 936.
std::string Settings(const std::string& value) {
  return "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = " + value + "\n";
}

struct BrokenSetup {
  std::string name;
  // Breaks the working setup that SetUpSample made in `dir`.
  std::function<void(const TempDir& dir)> breakIt;
  std::string problem;  // part of doctor's line
  std::string fix;      // part of the same line
};

void PrintTo(const BrokenSetup& c, std::ostream* out) { *out << c.name; }

class BrokenSetupTest : public CliTest, public ::testing::WithParamInterface<BrokenSetup> {
 protected:
  void SetUp() override {
    SetUpSample();
    ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);
    GetParam().breakIt(dir());
  }
};

TEST_P(BrokenSetupTest, DoctorExplainsItInOneLineWithItsFix) {
  std::string before = DirectoryState(dir().path());
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 3) << doctor.out;
  EXPECT_TRUE(OneMessage(doctor, GetParam().problem)) << doctor.out;
  EXPECT_TRUE(OneMessage(doctor, GetParam().fix));
  EXPECT_NE(doctor.out.find("settings file: " + dir().File("qirraconfig.ini")), std::string::npos)
      << doctor.out;
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

TEST_P(BrokenSetupTest, CommandsStopWithTheSameLineAndWriteNothing) {
  std::string before = DirectoryState(dir().path());
  std::string line = Lines(Zandrik({"doctor"}).err).at(0);
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"check", "7", "REPORT", "7"},
                                             {"check", "7", "--stdin"},
                                             {"explain", "7", "REPORT", "7"},
                                             {"grant", "7", "1200008"},
                                             {"revoke", "7", "1200007"},
                                             {"groups", "7"},
                                             {"tree"},
                                             {"register", "--app-dir", ExampleAppDir()}}) {
    RunResult result = Zandrik(args, "REPORT 7\n");
    EXPECT_EQ(result.status, 3) << args[0] << ": " << result.out;
    EXPECT_EQ(result.err, line + "\n") << args[0];
    EXPECT_EQ(result.out, "") << args[0];
  }
  EXPECT_EQ(DirectoryState(dir().path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, BrokenSetupTest,
    ::testing::Values(
        BrokenSetup{
            "NoSettingsFile",
            [](const TempDir& dir) { std::filesystem::remove(dir.File("qirraconfig.ini")); },
            "no settings file: ", "run 'zandrik setup --sqlite FILE'"},
        BrokenSetup{"NoDataSourceName",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", "[other]\nx = 1\n"); },
                    "names no data source", "with 名称 = NAME"},
        BrokenSetup{"EmptyDataSourceName",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", Settings("")); },
                    "names no data source", "zandrik setup writes both"},
        BrokenSetup{"BlankDataSourceName",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", Settings("\"   \"")); },
                    "is blank [   ]", "write the name of a section of datasources.ini"},
        BrokenSetup{"UnknownDataSource",
                    [](const TempDir& dir) { dir.Write("qirraconfig.ini", Settings("central")); },
                    "data source [central], named in",
                    "add a section [central] or name one of [perm]"},
        BrokenSetup{
            "UnusableSection",
            [](const TempDir& dir) { dir.Write("datasources.ini", "[perm]\ndriver = sqlite\n"); },
            "section [perm] of", "an SQLite data source needs path = FILE"},
        BrokenSetup{"PasswordInConninfo",
                    [](const TempDir& dir) {
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = postgresql\nconninfo = host=db password=pw\n"
                                "login = zandrik\n");
                    },
                    "conninfo holds a password", "password_file names"},
        BrokenSetup{"ReadablePasswordFile",
                    [](const TempDir& dir) {
                      std::string file = dir.Write("central.pw", "pw\n");
                      chmod(file.c_str(), 0644);
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = postgresql\nconninfo = host=db\n"
                                "login = zandrik\npassword_file = central.pw\n");
                    },
                    "the password file", "(mode 0644): make it owner-only"},
        BrokenSetup{
            "NoRegistry",
            [](const TempDir& dir) { std::filesystem::remove(dir.File("datasources.ini")); },
            "no data-source registry", "write a section [perm]"},
        BrokenSetup{"MissingDatabaseFile",
                    [](const TempDir& dir) {
                      dir.Write("datasources.ini",
                                "[perm]\ndriver = sqlite\npath = elsewhere.db\n");
                    },
                    "the database file", "run 'zandrik init-db' to create it"},
        BrokenSetup{
            "MissingTable",
            [](const TempDir& dir) { ExecSql(dir.File("perm.db"), "DROP TABLE FUN_PERMISSIONS"); },
            "table FUN_PERMISSIONS is missing in", "run 'zandrik init-db' to create it"},
        BrokenSetup{"MissingDirectoryTables",
                    [](const TempDir& dir) {
                      ExecSql(dir.File("perm.db"),
                              "DROP TABLE wk_memberships; DROP TABLE wk_groups; "
                              "DROP TABLE wk_code_sequences");
                    },
                    "the group directory's tables are missing in",
                    "run 'zandrik init-db' to create them"}),
    [](const auto& info) { return info.param.name; });

TEST_F(CliTest, DoctorOnAWorkingSetup) {
  SetUpSample();
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_EQ(doctor.err, "");
  std::vector<std::string> lines = Lines(doctor.out);
  ASSERT_EQ(lines.size(), 9u) << doctor.out;
  EXPECT_EQ(lines[0], "settings file: " + dir().File("qirraconfig.ini") +
                          " (found; looked for in $QIRRA_CONFIG_DIR)");
  EXPECT_EQ(lines[2], "data source:   [perm]");
  EXPECT_EQ(lines[3], "kind:          1 (permissions are enforced)");
  EXPECT_EQ(lines[5], "table:         FUN_PERMISSIONS answers, 8 rows");
  EXPECT_EQ(lines[6],
            "directory:     answers, 14 groups; function tree root 系统功能 (code 3000001)");
  EXPECT_EQ(lines[8], "the setup works");
}

TEST_F(CliTest, DoctorLooksInTheCurrentDirectoryWithoutConfigDir) {
  RunResult doctor = ZandrikHere({"doctor"});
  EXPECT_EQ(doctor.status, 3);
  EXPECT_TRUE(OneMessage(doctor, "(looked for in the current directory)"));
}

TEST_F(CliTest, DoctorExplainsKindThree) {
  SetUpSample();
  dir().Write("datasources.ini", "[perm]\ndriver = sqlite\npath = perm.db\nkind = 3\n");
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("kind:          3 (permissions are not enforced: every check answers "
                            "allowed, registration writes nothing and no directory is opened)"),
            std::string::npos)
      << doctor.out;
}

}  // namespace
}  // namespace zandrik::testing
