// Each test in a fresh directory holding datasources.ini with the data source "perm" (and
// "perm_ro", the same tables read-only), QIRRA_CONFIG_DIR pointing at it, and the table
// FUN_PERMISSIONS created through the library. Each ends with no live handle.
//
// AdoBackendTest runs a test on every backend (SQLite in the test's directory, PostgreSQL in
// a schema of the test's own); AdoTest is SQLite alone, for what is about its files.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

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

// A direct SQLite connection to look at the database from outside the library.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~RawDatabase() { sqlite3_close_v2(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  // Runs `sql`; the result code.
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }

  // Every row of `table` (row id first, NULL as <null>), a line each, in row-id order.
  std::string Dump(const std::string& table = "FUN_PERMISSIONS") {
    std::string out;
    sqlite3_stmt* statement = nullptr;
    std::string sql = "SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return "<no table>";
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        out += text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
        out += '|';
      }
      out += '\n';
    }
    sqlite3_finalize(statement);
    return out;
  }

  // The first column of the first row of `sql`.
  std::string Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string value = "<none>";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return "<error>";
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      value = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
    }
    sqlite3_finalize(statement);
    return value;
  }

  // Changes whenever another connection commits a change to the database.
  std::string DataVersion() { return Text("PRAGMA data_version"); }

 private:
  sqlite3* db_ = nullptr;
};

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
