// A fresh directory per test: a temporary folder with a datasources.ini naming one source
// "wk", QIRRA_CONFIG_DIR pointing at it, the schema created through a bound handle. WkTest
// runs each test on every backend: SQLite (the file wk.db of the folder) and PostgreSQL (a
// schema of the test's own). Every test ends with no live directory handle and no open
// connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "qirra/db.h"
#include "qirra/wk.h"
#include "temp_dir.h"
#include "test_backend.h"

namespace wk_test {

// A record with every byte zero and the given texts and numbers.
inline GroupInfo MakeGroup(std::string_view name, std::string_view code,
                           std::string_view workflowId, std::int16_t level = 2,
                           std::int16_t groupType = 3) {
  GroupInfo record;
  std::memset(&record, 0, sizeof(record));
  std::memcpy(record.name, name.data(), name.size());
  std::memcpy(record.code, code.data(), code.size());
  std::memcpy(record.workflowId, workflowId.data(), workflowId.size());
  record.level = level;
  record.groupType = groupType;
  return record;
}

inline std::string Generate(CGroupUserObj* handle, const char* parent, int size = 80) {
  std::string out(static_cast<std::size_t>(size), '\0');
  int result = _wkGenerateMaxCode(handle, parent, out.data(), size);
  std::string code(out.c_str());
  EXPECT_EQ(result, code.empty() ? 0 : 1) << "parent " << parent;
  return code;
}

using qirra::db::testing::Backend;

class WkTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    store_ = std::make_unique<qirra::db::testing::BackendStore>(GetParam(), dir_.path());
    if (store_->skipped()) GTEST_SKIP() << store_->problem();
    ASSERT_EQ(store_->problem(), "");
    dir_.Write("datasources.ini", "[wk]\n" + store_->Section("wk.db"));
    handle_ = _wkCreateGroupUserObj();
    ASSERT_NE(handle_, nullptr);
    Bind(handle_, "wk");
    ASSERT_EQ(_wkCreateSchema(handle_), 1);
  }

  bool sqlite() const { return GetParam() == Backend::kSqlite; }

  // Binds `handle` to `dsn` with the login and password of the test's backend, as the
  // library binds it with what the connection information holds; the answer of the binding.
  int Bind(CGroupUserObj* handle, const char* dsn) const {
    return _wkSetGroupUserDsnLogPsw(handle, dsn, store_->login().c_str(),
                                    store_->password().c_str());
  }

  // A handle bound to the data source "notify", the test's store under the change signal
  // (changes = notify), with the schema and its triggers made; the caller deletes it. Null, with
  // a failure recorded, when it cannot be bound or the schema not made.
  CGroupUserObj* HandleUnderChangeSignal() {
    dir_.Write("datasources.ini", "[wk]\n" + store_->Section("wk.db") + "[notify]\n" +
                                      store_->Section("", "changes = notify\n"));
    CGroupUserObj* handle = _wkCreateGroupUserObj();
    if (handle != nullptr && Bind(handle, "notify") == 1 && _wkCreateSchema(handle) == 1)
      return handle;
    ADD_FAILURE() << "no handle under the change signal";
    _wkDeleteGroupUserObj(handle);
    return nullptr;
  }

  // Runs the second writer (second_writer.cc) with `args` in a process of its own, bound to
  // "wk" as Bind binds a handle.
  zandrik::testing::RunResult RunSecondWriter(const std::vector<std::string>& args) const {
    zandrik::testing::RunOptions options;
    options.env = {{"ZANDRIK_WK_LOGIN", store_->login()},
                   {"ZANDRIK_WK_PASSWORD", store_->password()}};
    return zandrik::testing::RunProgram(ZANDRIK_WK_SECOND_WRITER, args, options);
  }

  void TearDown() override {
    _wkDeleteGroupUserObj(handle_);
    qirra::db::DropIdleConnections();
    EXPECT_EQ(_wkLiveHandleCount(), 0);
    EXPECT_EQ(qirra::db::LiveConnectionCount(), 0);
  }

  // A connection of the test's own, beside the ones the directory borrows.
  qirra::db::Lease OwnConnection() const {
    std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource("wk");
    if (!source) return {};
    return qirra::db::Acquire(*source, qirra::db::Credentials(store_->login(), store_->password()));
  }

  // A connection from outside the directory and the pool.
  std::unique_ptr<qirra::db::testing::RawDatabase> Raw() const {
    return qirra::db::testing::RawDatabase::Open(*store_, "wk.db");
  }

  void Add(const GroupInfo& record) { ASSERT_EQ(_wkAddGroupInfo(handle_, &record), 1); }

  zandrik::testing::TempDir dir_;
  zandrik::testing::ScopedEnv env_{"QIRRA_CONFIG_DIR", dir_.path().c_str()};
  std::unique_ptr<qirra::db::testing::BackendStore> store_;
  CGroupUserObj* handle_ = nullptr;
};

}  // namespace wk_test
