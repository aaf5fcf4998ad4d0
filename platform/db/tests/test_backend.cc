/*
 * Gives each test a private place for its tables and a second way to look into them. A
 * BackendStore on PostgreSQL makes a randomly named schema or database over a short-lived admin
 * connection, hands out connection strings and registry lines that point there, and drops it when
 * destroyed; on SQLite it makes nothing in advance. RawDatabase::Open turns a store into a direct
 * sqlite3 or libpq connection, and both kinds return rows in one text format. Check problem()
 * before opening one, since a PostgreSQL store that failed has empty connection strings. Without
 * QIRRA_TEST_WITH_POSTGRESQL the libpq code drops out and PostgreSQL stores report themselves
 * skipped.
 */
#include "test_backend.h"

#if defined(QIRRA_TEST_WITH_POSTGRESQL)
#include <libpq-fe.h>
#endif
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "qirra/os.h"

namespace qirra::db::testing {
namespace {

// The double quotes are part of the text, so it goes into SQL as a delimited identifier.
constexpr char kRowId[] = "\"ado$row_id\"";

std::string Env(const char* name) { return qirra::os::GetEnv(name).value_or(""); }

#if defined(QIRRA_TEST_WITH_POSTGRESQL)
// A libpq connection as `login`, or null (with `*error` set) when it cannot be made.
PGconn* ConnectPostgres(const std::string& conninfo, const std::string& login,
                        const std::string& password, std::string* error) {
  // With expand_dbname set to 1, libpq reads the whole conninfo string out of the dbname value.
  // The keywords after it win over the same settings inside that string. The GBK client encoding
  // makes SQL and results travel as Chinese code page bytes, whatever the server stores.
  const char* keywords[] = {"dbname", "user", "password", "client_encoding", nullptr};
  const char* values[] = {conninfo.c_str(), login.c_str(), password.c_str(), "GBK", nullptr};
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (PQstatus(connection) == CONNECTION_OK) {
    // Without this, libpq prints server notices, such as those of a cascading drop, to stderr
    // among the test output.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    return connection;
  }
  *error = PQerrorMessage(connection);
  // The message belongs to the connection, so it is copied before this call. A failed connection
  // still has to be finished to free its memory.
  PQfinish(connection);
  return nullptr;
}

// Twelve hex digits give 48 random bits, so that runs sharing a server do not meet in practice.
// Lower-case letters and digits after the "zt_" prefix need no quoting in SQL, and the 15
// characters stay well under PostgreSQL's 63-byte limit for names.
std::string RandomSuffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> hex(0, 15);
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += "0123456789abcdef"[hex(device)];
  return suffix;
}
#endif

class RawSqlite final : public RawDatabase {
 public:
  // A failed open is recorded as a test failure and does not throw; the object still exists and
  // its later calls report errors.
  RawSqlite(const std::string& path, int flags) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, flags, nullptr), SQLITE_OK) << path;
  }
  ~RawSqlite() override { sqlite3_close_v2(db_); }

  // sqlite3_exec stops at the first statement that fails, so the rest of the text is not run.
  // Masking with 0xFF reduces an extended code to its primary one: 2067 (a unique constraint)
  // becomes 19, SQLITE_CONSTRAINT. No busy timeout is set here, so a lock held elsewhere is
  // reported at once.
  RawResult Exec(const std::string& sql) override {
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return RawResult::kOk;
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return RawResult::kConstraint;
    return (rc & 0xFF) == SQLITE_BUSY ? RawResult::kBusy : RawResult::kFailed;
  }

  // Prepares the first statement of the text and steps it to its end. Rows gathered before an
  // error are thrown away, so a partial result cannot pass for a whole one.
  std::string Rows(const std::string& sql) override {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return "<error>";
    std::string out;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        // SQLite owns this text and may overwrite it at the next step, hence the copy.
        out += text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
        out += '|';
      }
      out += '\n';
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? out : "<error>";
  }

  std::string Dump(const std::string& table) override {
    return Rows("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
  }

  // data_version moves for commits by other connections, not for this one's own, and its values
  // compare meaningfully only within one connection. Take both markers from the same RawDatabase.
  std::string WriteMarker(const std::string& /*table*/) override {
    return Text("PRAGMA data_version");
  }

  bool OthersHoldNothingOpen() override {
    // The checkpoint answers 0 when no reader or writer kept it from truncating the log.
    return Exec("BEGIN IMMEDIATE; ROLLBACK") == RawResult::kOk &&
           Text("PRAGMA wal_checkpoint(TRUNCATE)") == "0";
  }

  // The fixed order lets two snapshots be compared as plain strings. Entries without SQL, such as
  // automatic indexes, show as <null>.
  std::string SchemaSnapshot() override {
    return Rows("SELECT type, name, sql FROM sqlite_schema ORDER BY type, name");
  }

 private:
  sqlite3* db_ = nullptr;
};

#if defined(QIRRA_TEST_WITH_POSTGRESQL)
// Connects to the server itself even for a pooled store, so that what it sees does not depend on
// the pooler's sessions. A failed connection leaves a null pointer, which Exec and Rows test for
// and PQfinish ignores.
class RawPostgres final : public RawDatabase {
 public:
  explicit RawPostgres(const BackendStore& store) : schema_(store.schema()) {
    std::string error;
    connection_ = ConnectPostgres(store.directConninfo(), store.login(), store.password(), &error);
    EXPECT_NE(connection_, nullptr) << error;
  }
  ~RawPostgres() override { PQfinish(connection_); }

  RawResult Exec(const std::string& sql) override {
    if (connection_ == nullptr) return RawResult::kFailed;
    PGresult* result = PQexec(connection_, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    // Null when the statement succeeded. The text lives inside the result, so it is read before
    // PQclear. Class 23 covers integrity violations, for example 23505 for a duplicate key.
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    RawResult answer = RawResult::kFailed;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      answer = RawResult::kOk;
    else if (state != nullptr && std::string_view(state).substr(0, 2) == "23")
      answer = RawResult::kConstraint;
    else if (state != nullptr && std::string_view(state) == "55P03")  // lock_not_available
      answer = RawResult::kBusy;
    PQclear(result);
    return answer;
  }

  // A query that matches nothing gives empty text, while a command that returns no row set, such
  // as a plain INSERT, gives "<error>".
  std::string Rows(const std::string& sql) override {
    if (connection_ == nullptr) return "<error>";
    PGresult* result = PQexec(connection_, sql.c_str());
    std::string out = "<error>";
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
      out.clear();
      for (int row = 0; row < PQntuples(result); ++row) {
        for (int column = 0; column < PQnfields(result); ++column) {
          out += PQgetisnull(result, row, column) ? "<null>" : PQgetvalue(result, row, column);
          out += '|';
        }
        out += '\n';
      }
    }
    PQclear(result);
    return out;
  }

  // The row id is the table's first column.
  std::string Dump(const std::string& table) override {
    return Rows("SELECT * FROM \"" + table + "\" ORDER BY " + kRowId);
  }

  // Every write leaves a new row version behind, with its own ctid and xmin, even when it
  // stores the same values.
  std::string WriteMarker(const std::string& table) override {
    // Two rows might give 2:(0,1)@745,(0,2)@745. Over an empty table string_agg is NULL, which
    // would turn the whole text NULL; coalesce keeps it at "0:".
    return Text(
        "SELECT count(*) || ':' || coalesce(string_agg(ctid::text || '@' || xmin::text, "
        "',' ORDER BY ctid), '') FROM \"" +
        table + "\"");
  }

  // This connection carries the same application name, so it leaves itself out by its process id.
  // A session that is idle in transaction counts as holding something open.
  bool OthersHoldNothingOpen() override {
    return Text("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + schema_ +
                "' AND pid <> pg_backend_pid() AND state <> 'idle'") == "0";
  }

  std::string SchemaSnapshot() override {
    return Rows(
        "SELECT table_name, column_name, data_type FROM information_schema.columns "
        "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position");
  }

 private:
  std::string schema_;
  PGconn* connection_ = nullptr;
};
#endif

}  // namespace

// The labels become GoogleTest parameter names, which allow letters, digits and underscores. The
// switch has no default, so a compiler can warn about an enumerator that is not handled.
std::string BackendLabel(Backend backend) {
  switch (backend) {
    case Backend::kSqlite:
      return "Sqlite";
    case Backend::kPostgresql:
      return "Postgresql";
    case Backend::kPostgresqlPooled:
      break;
  }
  return "PostgresqlPooled";
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return BackendLabel(info.param);
}

void PrintTo(Backend backend, std::ostream* out) { *out << BackendLabel(backend); }

std::string PoolerConninfoFromEnvironment() { return Env("ZANDRIK_TEST_PGBOUNCER_CONNINFO"); }

std::string BackendUnavailable(Backend backend) {
  if (backend == Backend::kSqlite) return {};
  if (!PgServerFromEnvironment()) return kNoPgServer;
  if (backend == Backend::kPostgresqlPooled && PoolerConninfoFromEnvironment().empty())
    return "no transaction pooler for the tests: ZANDRIK_TEST_PGBOUNCER_CONNINFO is unset "
           "(scripts/test starts one with scripts/pg-server start --pgbouncer)";
  return {};
}

std::optional<PgServer> PgServerFromEnvironment() {
#if !defined(QIRRA_TEST_WITH_POSTGRESQL)
  return std::nullopt;  // this build has no PostgreSQL backend
#endif
  PgServer server{Env("ZANDRIK_TEST_PG_CONNINFO"), Env("ZANDRIK_TEST_PG_LOGIN"),
                  Env("ZANDRIK_TEST_PG_PASSWORD_FILE")};
  // An empty variable counts as unset, and one missing value makes the whole server count as
  // absent.
  if (server.conninfo.empty() || server.login.empty() || server.passwordFile.empty())
    return std::nullopt;
  return server;
}

std::string ReadPassword(const std::string& passwordFile) {
  std::ifstream in(passwordFile);
  std::string line;
  std::getline(in, line);
  // A file with Windows line ends leaves a carriage return after getline, which would otherwise
  // become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

BackendStore::BackendStore(Backend backend, std::string folder)
    : backend_(backend), folder_(std::move(folder)) {
  if (backend == Backend::kSqlite) return;
  if (std::string why = BackendUnavailable(backend); !why.empty()) {
    problem_ = std::move(why);
    skipped_ = true;
    return;
  }
  // Has a value here, because BackendUnavailable has just found the server's settings.
  std::optional<PgServer> server = PgServerFromEnvironment();
  if (backend == Backend::kPostgresqlPooled)
    OpenPooled(*server, PoolerConninfoFromEnvironment());
  else
    OpenPostgres(*server);
}

BackendStore::BackendStore(const PgServer& server, std::string folder)
    : backend_(Backend::kPostgresql), folder_(std::move(folder)) {
  OpenPostgres(server);
}

void BackendStore::OpenPostgres(const PgServer& server) {
  login_ = server.login;
  password_ = ReadPassword(server.passwordFile);
  passwordFile_ = server.passwordFile;
  // Kept with the login and password because the destructor connects again with them.
  serverConninfo_ = server.conninfo;
#if !defined(QIRRA_TEST_WITH_POSTGRESQL)
  problem_ = kNoPgServer;
  skipped_ = true;
#else
  std::string error;
  PGconn* admin = ConnectPostgres(serverConninfo_, login_, password_, &error);
  if (admin == nullptr) {
    // skipped_ stays false: a server that is configured but does not answer is a failure, not a
    // reason to skip.
    problem_ = "the test server does not answer: " + error;
    return;
  }
  schema_ = "zt_" + RandomSuffix();
  PGresult* result = PQexec(admin, ("CREATE SCHEMA " + schema_).c_str());
  if (PQresultStatus(result) != PGRES_COMMAND_OK)
    problem_ = "cannot create a schema: " + std::string(PQerrorMessage(admin));
  PQclear(result);
  PQfinish(admin);
  if (!problem_.empty()) {
    // An empty name tells the destructor that there is nothing to drop.
    schema_.clear();
    return;
  }
  // The application name tells the store's sessions apart from other tests' on the server.
  conninfo_ =
      serverConninfo_ + " options='-c search_path=" + schema_ + "' application_name=" + schema_;
  directConninfo_ = conninfo_;
#endif
}

// A database of the store's own, reached through the pooler (which asks the server for a
// database of the name the client gives); its name is also the sessions' application name.
void BackendStore::OpenPooled(const PgServer& server, const std::string& pooler) {
  login_ = server.login;
  password_ = ReadPassword(server.passwordFile);
  passwordFile_ = server.passwordFile;
  serverConninfo_ = server.conninfo;
#if !defined(QIRRA_TEST_WITH_POSTGRESQL)
  (void)pooler;
  problem_ = kNoPgServer;
  skipped_ = true;
#else
  std::string error;
  PGconn* admin = ConnectPostgres(serverConninfo_, login_, password_, &error);
  if (admin == nullptr) {
    problem_ = "the test server does not answer: " + error;
    return;
  }
  std::string name = "zt_" + RandomSuffix();
  // PostgreSQL accepts an encoding that differs from the template's only when copying template0.
  PGresult* result =
      PQexec(admin, ("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'").c_str());
  if (PQresultStatus(result) != PGRES_COMMAND_OK)
    problem_ = "cannot create a database: " + std::string(PQerrorMessage(admin));
  PQclear(result);
  PQfinish(admin);
  if (!problem_.empty()) return;
  // Set only once the database exists; a value here makes the destructor drop a database instead
  // of a schema.
  database_ = name;
  schema_ = name;  // the tables are in its public schema
  // Later keywords win over the earlier dbname.
  const std::string own = " dbname=" + name + " application_name=" + name;
  conninfo_ = pooler + own;
  directConninfo_ = serverConninfo_ + own;
#endif
}

BackendStore::~BackendStore() {
#if defined(QIRRA_TEST_WITH_POSTGRESQL)
  if (schema_.empty()) return;
  std::string error;
  // Uses the server's original connection string, since a session cannot drop the database it is
  // connected to.
  PGconn* admin = ConnectPostgres(serverConninfo_, login_, password_, &error);
  if (admin == nullptr) return;
  // The pooler may still hold sessions to the store's database: FORCE ends them.
  std::string drop = database_.empty() ? "DROP SCHEMA " + schema_ + " CASCADE"
                                       : "DROP DATABASE " + database_ + " WITH (FORCE)";
  PQclear(PQexec(admin, drop.c_str()));
  PQfinish(admin);
#endif
}

// Each line ends with a newline, so `extra` starts a line of its own and brings its own line end.
// With perm.db and "read_only = yes" the SQLite section has three lines: driver, path, read_only.
// PostgreSQL sections name the password file, not the password.
std::string BackendStore::Section(std::string_view sqliteFile, std::string_view extra) const {
  std::string lines;
  if (backend_ == Backend::kSqlite) {
    lines = "driver = sqlite\npath = " + std::string(sqliteFile) + "\n";
  } else {
    lines = "driver = postgresql\nconninfo = " + conninfo_ + "\nlogin = " + login_ +
            "\npassword_file = " + passwordFile_ + "\n";
    if (backend_ == Backend::kPostgresqlPooled)
      lines += "pooler = transaction\nlisten_conninfo = " + directConninfo_ + "\n";
  }
  return lines + std::string(extra);
}

RawDatabase::~RawDatabase() = default;

// A SQLite file is opened without being created, so it must already exist or the open fails the
// test.
std::unique_ptr<RawDatabase> RawDatabase::Open(const BackendStore& store,
                                               std::string_view sqliteFile) {
  if (store.backend() == Backend::kSqlite)
    return OpenSqlite(store.folder() + "/" + std::string(sqliteFile));
#if defined(QIRRA_TEST_WITH_POSTGRESQL)
  return std::make_unique<RawPostgres>(store);
#else
  return nullptr;  // no PostgreSQL store is ever made in this build
#endif
}

std::unique_ptr<RawDatabase> RawDatabase::OpenSqlite(const std::string& path, SqliteMode mode) {
  // SQLite takes the create flag only together with read-write, so kCreate starts from the
  // read-write flags.
  int flags = mode == SqliteMode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (mode == SqliteMode::kCreate) flags |= SQLITE_OPEN_CREATE;
  return std::make_unique<RawSqlite>(path, flags);
}

std::string RawDatabase::Text(const std::string& sql) {
  std::string rows = Rows(sql);
  if (rows == "<error>") return rows;
  if (rows.empty()) return "<none>";
  return rows.substr(0, rows.find('|'));
}

}  // namespace qirra::db::testing
