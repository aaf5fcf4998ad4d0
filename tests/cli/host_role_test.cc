// Roles of least privilege on PostgreSQL: setup --host-login makes the hosts' login a member of
// zandrik_host, and the schema's owner gets a data source of its own beside the hosts' one.
// With the host login the library's functions (through the sample host) and register work;
// grant and revoke exit 3 with the line that names the fix; the server refuses the login any
// write of memberships, of the record of changes, a delete, or a change of the schema; doctor
// lists what the login may do and warns when the hosts' login may change memberships. Runs on
// the server that the test run names, in a schema of the test's own; skips without one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "qirra/data_failure.h"
#include "qirra/db.h"
#include "test_backend.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::Backend;
using qirra::db::testing::BackendStore;
using qirra::db::testing::RawDatabase;

// [数据源] 名称 = NAME
std::string SettingsNaming(const std::string& dsn) {
  return "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = " + dsn + "\n";
}

class HostRoleTest : public CliTest {
 protected:
  void SetUp() override {
    store_ = std::make_unique<BackendStore>(Backend::kPostgresql, dir().path());
    if (store_->skipped()) GTEST_SKIP() << store_->problem();
    ASSERT_EQ(store_->problem(), "");
    // Roles belong to the whole server: one of the test's own, named after its schema.
    host_ = "zh_" + store_->schema();
    hostPasswordFile_ = dir().Write("host.pw", "pw-" + store_->schema() + "\n");
    ASSERT_EQ(::chmod(hostPasswordFile_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (store_ == nullptr || store_->skipped()) return;
    qirra::db::DropIdleConnections();
    std::unique_ptr<RawDatabase> raw = RawDatabase::Open(*store_);
    raw->Exec(
        "SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
        "WHERE usename = '" +
        host_ + "'");
    raw->Exec("DROP ROLE IF EXISTS \"" + host_ + "\"");
  }

  RunResult SetupWithHostLogin() const {
    return Zandrik({"setup", "--postgresql", store_->conninfo(), "--login", store_->login(),
                    "--password-file", store_->passwordFile(), "--host-login", host_,
                    "--host-password-file", hostPasswordFile_, "--dsn", "central"});
  }
  RunResult Host(const std::vector<std::string>& args) const {
    return RunProgram(SampleHostPath(), args,
                      {dir().path(), "", {{"QIRRA_CONFIG_DIR", dir().path()}}});
  }
  // A session of the host login of its own, beside the tool.
  qirra::db::Lease HostSession() const {
    qirra::db::DataSource source;
    source.driver = qirra::db::Driver::kPostgresql;
    source.conninfo = store_->conninfo();
    source.login = host_;
    source.passwordFile = hostPasswordFile_;
    std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(source);
    if (!credentials) return {};
    return qirra::db::Acquire(source, *credentials);
  }

  std::unique_ptr<BackendStore> store_;
  std::string host_;
  std::string hostPasswordFile_;
};

constexpr char kRefusal[] =
    "zandrik: this login may not change memberships: use the administrator's data source, e.g. "
    "--dsn central-admin\n";

TEST_F(HostRoleTest, AHostLoginRegistersAndChecksButChangesNoMembership) {
  RunResult setup = SetupWithHostLogin();
  ASSERT_EQ(setup.status, 0) << setup.err;
  std::string registry = ReadFile(dir().File("datasources.ini"));
  EXPECT_NE(registry.find("[central]\ndriver = postgresql\nconninfo = " + store_->conninfo() +
                          "\nlogin = " + host_ + "\n"),
            std::string::npos)
      << registry;
  EXPECT_NE(registry.find("[central-admin]\ndriver = postgresql\nconninfo = " + store_->conninfo() +
                          "\nlogin = " + store_->login() + "\n"),
            std::string::npos)
      << registry;

  // The library's functions under the host login: registration, the tree written by the host,
  // a check and a cache object; then the tool's register.
  RunResult first = Host({"--app-dir", ExampleAppDir(), "7", "REPORT", "7"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(Lines(first.out).at(0), "1. registration: _ZandrikInit done");
  RunResult registered = Zandrik({"register", "--app-dir", ExampleAppDir()});
  EXPECT_EQ(registered.status, 0) << registered.err;

  // Memberships: refused to the hosts' login, done through the administrator's data source.
  for (const char* command : {"grant", "revoke"}) {
    SCOPED_TRACE(command);
    RunResult refused = Zandrik({command, "7", "1200007"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, kRefusal);
  }
  // The record of changes is not the hosts' to read either.
  RunResult log = Zandrik({"log"});
  EXPECT_EQ(log.status, 3);
  EXPECT_TRUE(OneMessage(log,
                         "this login may not read the record of changes in data source "
                         "[central]: nothing was changed; use the administrator's data "
                         "source, e.g. --dsn central-admin"))
      << log.err;
  ASSERT_EQ(Zandrik({"--dsn", "central-admin", "grant", "7", "1200007"}).status, 0);
  RunResult granted = Host({"7", "report", "7"});
  ASSERT_EQ(granted.status, 0) << granted.out << granted.err;
  EXPECT_EQ(Lines(granted.out).at(3), "4. cache object: user 7 (has groups), report 7: allowed");
  EXPECT_EQ(Zandrik({"check", "7", "report", "7"}).out, "allowed\n");

  // What the server refuses the host login, whoever asks.
  qirra::db::Lease session = HostSession();
  ASSERT_TRUE(session);
  const char* const kRefused[] = {
      "INSERT INTO wk_memberships (user_id, group_id) SELECT 8, min(id) FROM wk_groups",
      "UPDATE wk_memberships SET user_id = 8",
      "DELETE FROM wk_memberships",
      "TRUNCATE wk_memberships",
      "DELETE FROM \"FUN_PERMISSIONS\"",
      "DELETE FROM wk_groups",
      "UPDATE wk_list_stamps SET lists_stamp = 1",
      "ALTER TABLE \"FUN_PERMISSIONS\" ADD COLUMN extra TEXT",
      "DROP TABLE wk_code_sequences",
      "CREATE TABLE extra (a INTEGER)",
      // The record of changes, where the data source has one.
      "DO $$ BEGIN IF pg_catalog.to_regclass('wk_change_log') IS NOT NULL THEN "
      "EXECUTE 'DELETE FROM wk_change_log'; ELSE RAISE insufficient_privilege; END IF; END $$",
      "DO $$ BEGIN IF pg_catalog.to_regclass('wk_change_log') IS NOT NULL THEN "
      "EXECUTE 'UPDATE wk_change_log SET user_id = 8'; ELSE RAISE insufficient_privilege; "
      "END IF; END $$",
  };
  for (const char* sql : kRefused) {
    SCOPED_TRACE(sql);
    AfxClearDataFailure();
    EXPECT_NE(session->Exec(sql), qirra::db::Status::kOk);
    EXPECT_EQ(AfxLastDataFailure(), AfxDataFailure::kNoPrivilege);
  }
  session.reset();
  EXPECT_EQ(Zandrik({"check", "8", "report", "7"}).out, "refused\n");

  // doctor: what the login may do, and a warning only for a hosts' login that may change
  // memberships.
  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.err;
  EXPECT_EQ(doctor.err, "");
  EXPECT_NE(doctor.out.find("login may:     read FUN_PERMISSIONS, wk_groups, wk_memberships, "
                            "wk_code_sequences, wk_list_stamps; write FUN_PERMISSIONS, "
                            "wk_groups, wk_code_sequences; change memberships: no; change the "
                            "schema: no"),
            std::string::npos)
      << doctor.out;
  RunResult admin = Zandrik({"--dsn", "central-admin", "doctor"});
  EXPECT_NE(admin.out.find("change memberships: yes; change the schema: yes"), std::string::npos)
      << admin.out;
  EXPECT_EQ(admin.err, "") << "--dsn chose it: no hosts' data source";
  dir().Write("qirraconfig.ini", SettingsNaming("central-admin"));
  RunResult owner = Zandrik({"doctor"});
  EXPECT_EQ(owner.status, 0);
  EXPECT_TRUE(OneMessage(owner, "warning: the login " + store_->login() +
                                    " of data source [central-admin], which the hosts use, may "
                                    "change memberships and the schema"))
      << owner.err;
}

// Under the change signal the host login moves its counter when it registers; init-db gives
// the roles the tables and the counter made after them.
TEST_F(HostRoleTest, UnderTheChangeSignalAHostLoginRegistersAndSeesGrants) {
  ASSERT_EQ(SetupWithHostLogin().status, 0);
  std::string registry = ReadFile(dir().File("datasources.ini"));
  for (const char* section : {"[central]\n", "[central-admin]\n"}) {
    std::size_t at = registry.find(section);
    ASSERT_NE(at, std::string::npos);
    registry.insert(at + std::string(section).size(), "changes = notify\n");
  }
  dir().Write("datasources.ini", registry);
  ASSERT_EQ(Zandrik({"init-db", "central-admin"}).status, 0);
  RunResult registered = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(registered.status, 0) << registered.err;
  // The record of changes is the administrators': a host's registration is not in it.
  EXPECT_TRUE(OneMessage(registered,
                         "note: this change is not in the record of changes of "
                         "data source [central], which this login (a host's) may "
                         "not write"))
      << registered.err;
  ASSERT_EQ(Zandrik({"--dsn", "central-admin", "grant", "7", "1200007"}).status, 0);
  RunResult host = Host({"--app-dir", ExampleAppDir(), "7", "report", "7"});
  ASSERT_EQ(host.status, 0) << host.out << host.err;
  EXPECT_EQ(Lines(host.out).at(3), "4. cache object: user 7 (has groups), report 7: allowed");
  EXPECT_EQ(Zandrik({"grant", "8", "1200007"}).err, kRefusal);
}

TEST_F(HostRoleTest, PrintSqlWritesNothingAndTheSqlMakesTheRoles) {
  const std::string before = DirectoryState(dir().path());
  RunResult printed =
      Zandrik({"setup", "--postgresql", store_->conninfo(), "--host-login", host_, "--print-sql"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(DirectoryState(dir().path()), before);
  // Run by the tables' owner after init-db, the SQL makes the login a member of zandrik_host.
  dir().Write("datasources.ini", "[central-admin]\n" + store_->Section());
  ASSERT_EQ(Zandrik({"init-db", "central-admin"}).status, 0);
  std::unique_ptr<RawDatabase> raw = RawDatabase::Open(*store_);
  ASSERT_EQ(raw->Exec(printed.out), qirra::db::testing::RawResult::kOk);
  EXPECT_EQ(raw->Text("SELECT pg_catalog.pg_has_role('" + host_ + "', 'zandrik_host', 'MEMBER')"),
            "t");
  EXPECT_EQ(raw->Text("SELECT pg_catalog.has_table_privilege('" + host_ +
                      "', 'wk_memberships', 'INSERT')"),
            "f");
}

}  // namespace
}  // namespace zandrik::testing
