// Each test in a fresh directory holding datasources.ini with the data source "perm" (and
// "perm_ro", the same tables read-only), QIRRA_CONFIG_DIR pointing at it, and the table
// FUN_PERMISSIONS created through the library. Each ends with no live handle.
//
// AdoBackendTest runs a test on every backend (SQLite in the test's directory, PostgreSQL in
// a schema of the test's own); AdoTest is SQLite alone, for what is about its files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qirra/ado.h"
#include "qirra/db.h"
#include "temp_dir.h"
#include "test_backend.h"

namespace qirra::ado::testing {

inline const char* const kColumns[] = {"PLUGINID", "PLUGINNAME", "PLUGINDES",
                                       "MENUID",   "MENUNAME",   "WORKFLOWID"};
inline const char* const kKey[] = {"PLUGINNAME", "MENUID"};

// Closes its handle when it goes out of scope.
class Area {
 public:
  explicit Area(const char* dsn, const char* table = "FUN_PERMISSIONS")
      : area_(_AdoOpenFileArea(dsn, table)) {}
  ~Area() { _AdoCloseArea(area_); }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  CWorkArea* get() const { return area_; }
  operator CWorkArea*() const { return area_; }  // NOLINT

 private:
  CWorkArea* area_;
};

// The current row's value of `column`, or "<unread>" when nothing could be read.
inline std::string Field(CWorkArea* area, const char* column) {
  CString out("<unread>");
  _AdoGetField(area, column, out, "");
  return std::string(out.View());
}

// Adds a row with the given columns; the answer of _AdoWriteRcd.
inline int AddRow(CWorkArea* area, const std::vector<std::pair<const char*, std::string>>& values) {
  _AdoAddNewRcd(area);
  for (const auto& [column, value] : values)
    _AdoSetField(area, column, CString(std::string_view(value)));
  return _AdoWriteRcd(area);
}

inline int AddPermission(CWorkArea* area, const std::string& plugin, const std::string& menu,
                         const std::string& workflow) {
  return AddRow(area, {{"PLUGINID", "1"},
                       {"PLUGINNAME", plugin},
                       {"PLUGINDES", "d"},
                       {"MENUID", menu},
                       {"MENUNAME", "m"},
                       {"WORKFLOWID", workflow}});
}

using qirra::db::testing::Backend;
using qirra::db::testing::RawResult;

class AdoFixture : public ::testing::Test {
 protected:
  // Registers "perm" and "perm_ro" on `backend` and creates FUN_PERMISSIONS; skips the test
  // when the backend is not there.
  void SetUpOn(Backend backend) {
    store_ = std::make_unique<qirra::db::testing::BackendStore>(backend, dir_.path());
    if (store_->skipped()) GTEST_SKIP() << store_->problem();
    ASSERT_EQ(store_->problem(), "");
    dir_.Write("datasources.ini", "[perm]\n" + store_->Section() + "[perm_ro]\n" +
                                      store_->Section("perm.db", "read_only = yes\n"));
    ASSERT_EQ(_AdoCreateTextTable("perm", "FUN_PERMISSIONS", kColumns, 6, kKey, 2), 1);
  }

  void TearDown() override {
    EXPECT_EQ(_AdoLiveAreaCount(), 0);
    qirra::db::DropIdleConnections();
    EXPECT_EQ(qirra::db::LiveConnectionCount(), 0);
  }

  std::string DatabasePath() const { return dir_.File("perm.db"); }

  // A connection of the test's own to the tables, from outside the library.
  std::unique_ptr<qirra::db::testing::RawDatabase> Raw() const {
    return qirra::db::testing::RawDatabase::Open(*store_);
  }

  zandrik::testing::TempDir dir_;
  zandrik::testing::ScopedEnv env_{"QIRRA_CONFIG_DIR", dir_.path().c_str()};
  std::unique_ptr<qirra::db::testing::BackendStore> store_;
};

class AdoTest : public AdoFixture {
 protected:
  void SetUp() override { SetUpOn(Backend::kSqlite); }
};

class AdoBackendTest : public AdoFixture, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override { SetUpOn(GetParam()); }
};

}  // namespace qirra::ado::testing
