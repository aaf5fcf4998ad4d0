// --dsn NAME: one command on another data source of datasources.ini, with qirraconfig.ini left
// as it is. The settings file names the SQLite source "perm"; "other" is the backend's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

class DataSourceOptionTest : public BackendCliTest {
 protected:
  void SetUp() override {
    BackendCliTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(CliTest::Setup().status, 0);  // perm: SQLite, named in qirraconfig.ini
    dir().Write("datasources.ini", ReadFile(dir().File("datasources.ini")) + "[other]\n" +
                                       store().Section("other.db"));
  }
};

TEST_P(DataSourceOptionTest, EachCommandWorksOnTheNamedSourceOnly) {
  const std::string settings = ReadFile(dir().File("qirraconfig.ini"));
  ASSERT_EQ(Zandrik({"--dsn", "other", "init-db"}).status, 0);
  RunResult registered = Zandrik({"--dsn", "other", "register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(registered.status, 0) << registered.err;
  // The option stands after the command as well as before it.
  ASSERT_EQ(Zandrik({"grant", "--dsn", "other", "7", "CHART", "1"}).status, 0);

  EXPECT_EQ(Zandrik({"--dsn", "other", "check", "7", "CHART", "1"}).out, "allowed\n");
  EXPECT_EQ(Zandrik({"--dsn", "other", "check", "7", "--stdin"}, "CHART 1\nCHART 2\n").out,
            "1\n0\n");
  // perm was never registered into: the same check there is refused.
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "1"}).out, "refused\n");
  RunResult doctor = Zandrik({"--dsn", "other", "doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_NE(doctor.out.find("[other] (given by --dsn)"), std::string::npos) << doctor.out;
  EXPECT_EQ(ReadFile(dir().File("qirraconfig.ini")), settings);
}

TEST_P(DataSourceOptionTest, NeedsNoSettingsFile) {
  std::filesystem::remove(dir().File("qirraconfig.ini"));
  ASSERT_EQ(Zandrik({"--dsn", "other", "init-db"}).status, 0);
  ASSERT_EQ(Zandrik({"--dsn", "other", "register", "--app-dir", ExampleAppDir()}).status, 0);
  EXPECT_EQ(Zandrik({"--dsn", "other", "doctor"}).status, 0);
}

TEST_P(DataSourceOptionTest, BadNamesAreRefusedAndWriteNothing) {
  const std::string before = State();
  RunResult unknown = Zandrik({"--dsn", "nowhere", "grant", "7", "1"});
  EXPECT_EQ(unknown.status, 3);
  EXPECT_TRUE(OneMessage(unknown, "[nowhere], given by --dsn, is not in"));
  RunResult empty = Zandrik({"--dsn", "", "check", "7", "A", "1"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_TRUE(OneMessage(empty, "--dsn is empty"));
  RunResult use = Zandrik({"--dsn", "other", "use", "other"});
  EXPECT_EQ(use.status, 2);
  EXPECT_TRUE(OneMessage(use, "--dsn before 'use' is not taken"));
  EXPECT_EQ(State(), before);
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(DataSourceOptionTest);

}  // namespace
}  // namespace zandrik::testing
