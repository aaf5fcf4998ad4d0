// The base of integration tests: a PermissionWorld per test on the backend that the test's
// parameter names, and at the end no live table handle and no live directory handle.
//
//   class MyTest : public zandrik::testing::IntegrationTest {};
//   TEST_P(MyTest, Something) { world().AddRow(...); ... }
//   ZANDRIK_INSTANTIATE_EVERY_BACKEND(MyTest);
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "permission_world.h"
#include "qirra/ado.h"
#include "qirra/wk.h"

namespace zandrik::testing {

class IntegrationTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (std::string why = qirra::db::testing::BackendUnavailable(GetParam()); !why.empty())
      GTEST_SKIP() << why;
    world_ = std::make_unique<PermissionWorld>(GetParam(), schema());
  }
  void TearDown() override {
    world_.reset();
    EXPECT_EQ(_AdoLiveAreaCount(), 0) << "a table handle was left open";
    EXPECT_EQ(_wkLiveHandleCount(), 0) << "a directory handle was left alive";
  }
  // What the first data source holds; a suite overrides it for a missing table.
  virtual Schema schema() const { return Schema::kFull; }

  PermissionWorld& world() { return *world_; }

 private:
  std::unique_ptr<PermissionWorld> world_;
};

}  // namespace zandrik::testing

// Runs a suite derived from IntegrationTest on every backend.
#define ZANDRIK_INSTANTIATE_EVERY_BACKEND(suite)                                \
  INSTANTIATE_TEST_SUITE_P(                                                     \
      Backends, suite, ::testing::ValuesIn(::qirra::db::testing::kAllBackends), \
      [](const auto& info) { return ::zandrik::testing::BackendName(info.param); })

// Runs a suite derived from IntegrationTest also through the transaction pooler.
#define ZANDRIK_INSTANTIATE_THROUGH_POOLER(suite)                               \
  INSTANTIATE_TEST_SUITE_P(                                                     \
      Pooler, suite, ::testing::ValuesIn(::qirra::db::testing::kPooledBackend), \
      [](const auto& info) { return ::zandrik::testing::BackendName(info.param); })
