// A server whose connection slots are all taken: the cause is told as such (never as a
// password to correct), and a connect waits for a slot to come free within its timeout.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "private_server.h"
#include "qirra/data_failure.h"
#include "qirra/db.h"
#include "test_backend.h"

namespace qirra::db::testing {
namespace {

// max_connections 6 leaves 3 slots to roles that are no superuser.
constexpr int kMaxConnections = 6;
constexpr int kUserSlots = 3;

DataSource SourceOf(const PgServer& server, int connectTimeoutSeconds) {
  DataSource source;
  source.name = "full";
  source.driver = Driver::kPostgresql;
  source.conninfo = server.conninfo + " connect_timeout=" + std::to_string(connectTimeoutSeconds);
  source.login = server.login;
  source.passwordFile = server.passwordFile;
  return source;
}

TEST(ServerSlotsTest, AFullServerIsToldAsFullAndAFreedSlotIsTaken) {
  if (!PgServerFromEnvironment()) GTEST_SKIP() << kNoPgServer;
  PrivatePgServer server("--max-connections " + std::to_string(kMaxConnections));
  ASSERT_EQ(server.problem(), "");
  DataSource source = SourceOf(server.server(), 3);
  std::optional<Credentials> credentials = CredentialsFor(source);
  ASSERT_TRUE(credentials);

  std::vector<Lease> held;
  for (int i = 0; i < kUserSlots; ++i) {
    held.push_back(Acquire(source, *credentials));
    ASSERT_TRUE(held.back()) << i;
  }
  AfxClearDataFailure();
  EXPECT_FALSE(Acquire(source, *credentials));
  EXPECT_EQ(AfxLastDataFailure(), AfxDataFailure::kServerFull);
  std::string problem = ConnectionProblem(source, *credentials);
  EXPECT_TRUE(problem.starts_with("the server has no free connection slots (max_connections " +
                                  std::to_string(kMaxConnections) + ")"))
      << problem;
  EXPECT_EQ(problem.find("password"), std::string::npos) << problem;

  // A connect that finds no slot asks again until one comes free: a session of another pool
  // (another timeout) ends while it waits.
  DataSource patient = SourceOf(server.server(), 30);
  std::thread freeing([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.pop_back();
    DropIdleConnections();
  });
  Lease late = Acquire(patient, *credentials);
  freeing.join();
  EXPECT_TRUE(late);
}

}  // namespace
}  // namespace qirra::db::testing
