// A PostgreSQL server whose connection slots are all taken: doctor and the commands tell it as
// such, with a fix that frees or adds slots, and never point at the password file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "private_server.h"
#include "qirra/db.h"
#include "test_backend.h"

namespace zandrik::testing {
namespace {

class FullServerTest : public CliTest {};

TEST_F(FullServerTest, DoctorAndAGrantTellAFullServerAsFull) {
  if (!qirra::db::testing::PgServerFromEnvironment())
    GTEST_SKIP() << qirra::db::testing::kNoPgServer;
  // max_connections 6 leaves 3 slots to roles that are no superuser.
  qirra::db::testing::PrivatePgServer server("--max-connections 6");
  ASSERT_EQ(server.problem(), "");
  const qirra::db::testing::PgServer& pg = server.server();
  const std::string conninfo = pg.conninfo + " connect_timeout=2";
  RunResult setup = Zandrik(
      {"setup", "--postgresql", conninfo, "--login", pg.login, "--password-file", pg.passwordFile});
  ASSERT_EQ(setup.status, 0) << setup.err;

  qirra::db::DataSource direct;
  direct.driver = qirra::db::Driver::kPostgresql;
  direct.conninfo = conninfo;
  direct.login = pg.login;
  direct.passwordFile = pg.passwordFile;
  std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(direct);
  ASSERT_TRUE(credentials);
  std::vector<qirra::db::Lease> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(qirra::db::Acquire(direct, *credentials));
    ASSERT_TRUE(held.back()) << i;
  }

  RunResult doctor = Zandrik({"doctor"});
  EXPECT_EQ(doctor.status, 3);
  EXPECT_TRUE(OneMessage(doctor, "the server has no free connection slots (max_connections"));
  EXPECT_TRUE(OneMessage(doctor, "raise the server's max_connections"));
  RunResult grant = Zandrik({"grant", "7", "1200007"});
  EXPECT_NE(grant.status, 0);
  for (const RunResult* run : {&doctor, &grant})
    EXPECT_EQ((run->out + run->err).find("password"), std::string::npos) << run->out + run->err;
  held.clear();
  qirra::db::DropIdleConnections();
}

}  // namespace
}  // namespace zandrik::testing
