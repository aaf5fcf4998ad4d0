// A working installation for one integration test, on the real platform libraries: a fresh
// temporary directory holding datasources.ini and qirraconfig.ini (naming the data source in
// code page 936), QIRRA_CONFIG_DIR pointing at it, the host's module file name set to a file
// in it (so the application directory is the test's directory), and in each data source the
// table FUN_PERMISSIONS and the directory's tables.
//
// Helpers add rows, function tree groups and memberships through the platform's own
// operations, never through the library under test. Every helper releases what it opens.
//
// The data source's kind of storage is a parameter (Backend), so that a test suite runs on
// each backend that ZANDRIK_INSTANTIATE_EVERY_BACKEND lists: SQLite (a file per data source in
// the test's directory) and PostgreSQL (a schema per data source on the test run's server, see
// platform/db/tests/test_backend.h).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qirra/memo.h"
#include "qirra/module.h"
#include "qirra/types.h"
#include "temp_dir.h"
#include "test_backend.h"

namespace zandrik::testing {

using qirra::db::testing::Backend;

std::string BackendName(Backend backend);

// One row of FUN_PERMISSIONS; texts are code page 936 bytes, written as they stand.
struct PermissionRow {
  std::string pluginId;
  std::string pluginName;  // as stored: upper-cased by whoever registers it
  std::string pluginDescription;
  std::string menuId;
  std::string menuName;
  std::string workflowId;
};

// What a data source holds when it is made.
enum class Schema { kFull, kDirectoryOnly };

class PermissionWorld {
 public:
  // The first data source, "perm", named by qirraconfig.ini.
  explicit PermissionWorld(Backend backend, Schema schema = Schema::kFull);
  // The same on PostgreSQL, on `server` rather than the test run's.
  explicit PermissionWorld(const qirra::db::testing::PgServer& server,
                           Schema schema = Schema::kFull);
  ~PermissionWorld();
  PermissionWorld(const PermissionWorld&) = delete;
  PermissionWorld& operator=(const PermissionWorld&) = delete;

  static constexpr const char* kDataSource = "perm";

  const TempDir& dir() const { return dir_; }
  Backend backend() const { return backend_; }
  // Where the data source `dsn` keeps its tables.
  const qirra::db::testing::BackendStore& store(const std::string& dsn = kDataSource) const;

  // Adds another data source to datasources.ini, with its own storage and schema.
  void AddDataSource(const std::string& dsn, Schema schema = Schema::kFull);
  // Rewrites the data source's registry entry with `kind` (e.g. 3: permissions off).
  void SetKind(const std::string& dsn, int kind);
  // PostgreSQL: rewrites the entry with `changes = notify` and runs init-db's part again, which
  // puts the change signal's triggers on the tables.
  void SignalChanges(const std::string& dsn = kDataSource);
  // Rewrites qirraconfig.ini to name `dsn` (bytes as they stand); RemoveSettings deletes it.
  void NameDataSource(std::string_view dsn);
  void RemoveSettings();

  // Writes a row through the data-access library; false when it was not written.
  bool AddRow(const PermissionRow& row, const std::string& dsn = kDataSource);

  // Adds a function tree group (group type 3) below `parentCode` ("3" for a top-level group)
  // and returns its generated code; empty when it could not be added.
  std::string AddGroup(std::string_view name, std::string_view workflowId, int level,
                       const std::string& parentCode = "3", const std::string& dsn = kDataSource);
  // Makes `userId` a member / no longer a member of the group with `code`.
  bool Grant(AFX_LONG userId, const std::string& code, const std::string& dsn = kDataSource);
  bool Revoke(AFX_LONG userId, const std::string& code, const std::string& dsn = kDataSource);

 private:
  struct Source {
    std::string dsn;
    int kind;  // 0: the backend's default
    std::unique_ptr<qirra::db::testing::BackendStore> store;
    bool signalChanges = false;
  };

  void WriteRegistry();
  void CreateSchema(const std::string& dsn, Schema schema);

  Backend backend_;
  std::optional<qirra::db::testing::PgServer> server_;  // else the test run's
  TempDir dir_;
  ScopedEnv configDir_;
  AfxModuleFileNameScope module_;
  std::vector<Source> sources_;
};

// True when a memo of database reads is off (columns, selections or groups): what the change
// signal vouches for, so that its tests that count what is answered from memory do not apply.
inline bool MemosOfReadsOff() {
  using qirra::Memo;
  return qirra::MemoOff(Memo::kColumns) || qirra::MemoOff(Memo::kSelections) ||
         qirra::MemoOff(Memo::kGroups);
}

}  // namespace zandrik::testing
