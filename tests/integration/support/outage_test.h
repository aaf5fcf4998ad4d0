// The base of tests on a PostgreSQL server that they stop and start themselves
// (scripts/pg-server through PrivatePgServer), never the test run's shared one: one server per
// suite, made at the suite's first test; a PermissionWorld on it per test; at the end of each
// test the server runs again and no table or directory handle is left alive. Skips, as every
// PostgreSQL test does, when the run provides no server; a derived SetUp returns when
// IsSkipped() after calling this one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "permission_world.h"
#include "private_server.h"
#include "qirra/ado.h"
#include "qirra/db.h"
#include "qirra/wk.h"

namespace zandrik::testing {

class OutageTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!qirra::db::testing::PgServerFromEnvironment())
      GTEST_SKIP() << qirra::db::testing::kNoPgServer;
    if (server_ == nullptr) server_ = new qirra::db::testing::PrivatePgServer();
    ASSERT_EQ(server_->problem(), "");
    world_ = std::make_unique<PermissionWorld>(server_->server());
  }

  void TearDown() override {
    if (server_ != nullptr) {
      EXPECT_TRUE(server_->Resume());  // the world's schemas are dropped on it
    }
    // The next test asks the server at once, not after a probe finds it back.
    qirra::db::ForgetStalledServers();
    world_.reset();
    EXPECT_EQ(_AdoLiveAreaCount(), 0) << "a table handle was left open";
    EXPECT_EQ(_wkLiveHandleCount(), 0) << "a directory handle was left alive";
  }

  // Waits until a server that ran out of time and has answered since is probed again: the
  // next call then finds it answering.
  static void PastTheProbeInterval() {
    std::this_thread::sleep_for(qirra::db::kStalledServerProbeEvery +
                                std::chrono::milliseconds(200));
  }

  inline static qirra::db::testing::PrivatePgServer* server_ = nullptr;
  std::unique_ptr<PermissionWorld> world_;
};

}  // namespace zandrik::testing
