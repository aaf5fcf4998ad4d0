// The backends that platform and library tests run on, as a test parameter: SQLite in the
// test's own directory, PostgreSQL in a schema of the test's own on the server that the
// test run provides, or PostgreSQL through that server's transaction pooler (PgBouncer), in a
// database of the test's own (a pooler passes no search path on).
//
// The server is named by the environment: ZANDRIK_TEST_PG_CONNINFO (a libpq connection
// string without a password), ZANDRIK_TEST_PG_LOGIN and ZANDRIK_TEST_PG_PASSWORD_FILE (an
// owner-only file holding the password), and ZANDRIK_TEST_PGBOUNCER_CONNINFO for the pooler in
// front of it. scripts/test starts a throwaway server and its pooler (scripts/pg-server) and
// sets them; without them the PostgreSQL cases skip with a message that says so.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qirra::db::testing {

enum class Backend { kSqlite, kPostgresql, kPostgresqlPooled };

// For INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(kAllBackends),
// BackendName).
inline constexpr Backend kAllBackends[] = {Backend::kSqlite, Backend::kPostgresql};
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);
// The same name for a backend of its own.
std::string BackendLabel(Backend backend);
// For INSTANTIATE_TEST_SUITE_P(Pooler, Suite, ::testing::ValuesIn(kPooledBackend), BackendName):
// a suite that also runs through the pooler.
inline constexpr Backend kPooledBackend[] = {Backend::kPostgresqlPooled};
// How GoogleTest prints a parameter in a failure.
void PrintTo(Backend backend, std::ostream* out);

struct PgServer {
  std::string conninfo;
  std::string login;
  std::string passwordFile;
};

// The test run's server, or nullopt when the environment names none.
std::optional<PgServer> PgServerFromEnvironment();
#if defined(QIRRA_TEST_WITH_POSTGRESQL)
inline constexpr char kNoPgServer[] =
    "no PostgreSQL server for the tests: ZANDRIK_TEST_PG_CONNINFO, ZANDRIK_TEST_PG_LOGIN and "
    "ZANDRIK_TEST_PG_PASSWORD_FILE are unset (scripts/test starts one with scripts/pg-server)";
#else
inline constexpr char kNoPgServer[] =
    "no PostgreSQL for the tests: this build has no PostgreSQL backend (ZANDRIK_WITH_POSTGRESQL)";
#endif

// The pooler's connection string (ZANDRIK_TEST_PGBOUNCER_CONNINFO), or "" when unset.
std::string PoolerConninfoFromEnvironment();
// Why a test on `backend` is skipped here (no server, no pooler); "" when it can run.
std::string BackendUnavailable(Backend backend);

// The first line of the password file, or "" when it cannot be read.
std::string ReadPassword(const std::string& passwordFile);

// Where one test's data sources keep their tables: SQLite files in the test's folder, or a
// fresh PostgreSQL schema, dropped with everything in it when the store is destroyed. A
// PostgreSQL store's connection string sets the schema as the search path, so the tables
// that the code under test makes and reads unqualified are the schema's.
class BackendStore {
 public:
  // `folder` holds the SQLite files (and is where relative paths in a registry point).
  BackendStore(Backend backend, std::string folder);
  // A PostgreSQL store on `server` rather than the environment's.
  BackendStore(const PgServer& server, std::string folder);
  ~BackendStore();
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  Backend backend() const { return backend_; }
  // Empty when the store can be used; else why not. `skipped()` tells that the reason is
  // that no server was configured, which skips the test rather than failing it.
  const std::string& problem() const { return problem_; }
  bool skipped() const { return skipped_; }

  // The key lines of a registry section (without its [name] line) for a data source in
  // this store: SQLite `driver` and `path` (the file `sqliteFile` of the folder), PostgreSQL
  // `driver`, `conninfo`, `login` and `password_file`, through the pooler also `pooler` and
  // `listen_conninfo` (the server itself). `extra` lines are appended.
  std::string Section(std::string_view sqliteFile = "perm.db", std::string_view extra = "") const;

  // What a directory handle is bound with on this backend (empty for SQLite).
  const std::string& login() const { return login_; }
  const std::string& password() const { return password_; }
  // PostgreSQL: the store's connection string (with the search path) and password file.
  const std::string& conninfo() const { return conninfo_; }
  // PostgreSQL: a connection string that reaches the store's tables on the server itself,
  // not through the pooler.
  const std::string& directConninfo() const { return directConninfo_; }
  const std::string& passwordFile() const { return passwordFile_; }
  // PostgreSQL: the schema's name (through the pooler: the database's, whose public schema
  // holds the tables), which is also the application name of every session opened with
  // conninfo().
  const std::string& schema() const { return schema_; }
  const std::string& folder() const { return folder_; }

 private:
  void OpenPostgres(const PgServer& server);
  void OpenPooled(const PgServer& server, const std::string& pooler);

  Backend backend_;
  std::string folder_;
  std::string problem_;
  bool skipped_ = false;
  std::string login_;
  std::string password_;
  std::string conninfo_;
  std::string passwordFile_;
  std::string schema_;
  std::string directConninfo_;
  std::string serverConninfo_;  // without the search path, to drop the schema
  std::string database_;        // through the pooler: the store's own database
};

enum class RawResult { kOk, kConstraint, kBusy, kFailed };

// A direct connection to a store from outside the code under test (sqlite3 or libpq), not
// counted among the pool's connections.
class RawDatabase {
 public:
  // SQLite: the file `sqliteFile` of the store's folder.
  static std::unique_ptr<RawDatabase> Open(const BackendStore& store,
                                           std::string_view sqliteFile = "perm.db");
  // The SQLite file at `path`; kCreate makes it when missing, kReadOnly never writes.
  enum class SqliteMode { kReadWrite, kCreate, kReadOnly };
  static std::unique_ptr<RawDatabase> OpenSqlite(const std::string& path,
                                                 SqliteMode mode = SqliteMode::kReadWrite);
  virtual ~RawDatabase();

  // Runs one or more statements (kBusy: a lock that another connection holds).
  virtual RawResult Exec(const std::string& sql) = 0;
  // Every row of `sql`, a line each, each value followed by '|' (NULL as <null>);
  // "<error>" when it fails.
  virtual std::string Rows(const std::string& sql) = 0;
  // The first column of the first row of `sql` (up to a '|' in it); "<none>" without a row,
  // "<null>", "<error>".
  std::string Text(const std::string& sql);

  // Every row of a table made by _AdoCreateTextTable, row id first, in row-id order.
  virtual std::string Dump(const std::string& table = "FUN_PERMISSIONS") = 0;
  // A text that changes whenever a row of `table` is inserted, updated or deleted by
  // another connection (SQLite: the database's data_version, for any table).
  virtual std::string WriteMarker(const std::string& table) = 0;
  // True when no other connection to the store holds a transaction or a read snapshot open
  // (SQLite: a writer gets in and the log can be truncated; PostgreSQL: every other session
  // of the store is idle).
  virtual bool OthersHoldNothingOpen() = 0;
  // Every table of the store and its columns (SQLite: the schema's SQL), to see that nothing
  // was created, dropped or changed.
  virtual std::string SchemaSnapshot() = 0;
};

}  // namespace qirra::db::testing
