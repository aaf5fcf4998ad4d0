// The tool on a stalled PostgreSQL server of the test's own (scripts/pg-server stall: its
// processes stopped, its connections open, nothing answered): `register` gives up after one
// wait, not one per step, and says the server cannot be reached. Skips, as every PostgreSQL
// test does, when the run provides no server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "cli_fixture.h"
#include "private_server.h"
#include "test_backend.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::BackendStore;
using qirra::db::testing::PrivatePgServer;

class StalledServerCliTest : public CliTest {
 protected:
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!qirra::db::testing::PgServerFromEnvironment())
      GTEST_SKIP() << qirra::db::testing::kNoPgServer;
    if (server_ == nullptr) server_ = new PrivatePgServer();
    ASSERT_EQ(server_->problem(), "");
    store_ = std::make_unique<BackendStore>(server_->server(), dir().path());
    ASSERT_EQ(store_->problem(), "");
    dir().Write("datasources.ini", "[central]\n" + store_->Section());
    // [数据源] 名称 = central
    dir().Write("qirraconfig.ini", "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = central\n");
    ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  }
  void TearDown() override {
    if (server_ != nullptr) {
      EXPECT_TRUE(server_->Resume());
    }
    store_.reset();
  }

  inline static PrivatePgServer* server_ = nullptr;
  std::unique_ptr<BackendStore> store_;
};

TEST_F(StalledServerCliTest, RegisterWaitsOneLimitAndSaysTheServerCannotBeReached) {
  ASSERT_EQ(Zandrik({"register", "--app-dir", ExampleAppDir()}).status, 0);
  ASSERT_TRUE(server_->Stall());
  auto start = std::chrono::steady_clock::now();
  RunResult stalled = Zandrik({"register", "--app-dir", ExampleAppDir()});
  // A bound on waiting, not a speed: the 5 s limit once, and a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(stalled.status, 3);
  EXPECT_TRUE(OneMessage(stalled, "cannot be reached")) << stalled.err;
  ASSERT_TRUE(server_->GoOn());
  RunResult again = Zandrik({"register", "--app-dir", ExampleAppDir()});
  EXPECT_EQ(again.status, 0) << again.err;
}

}  // namespace
}  // namespace zandrik::testing
