// The PostgreSQL floors: the work of each check written directly against libpq, on one
// connection kept open, every statement prepared once (as the backend prepares its own), the
// same session settings as the backend's (client_encoding GBK, random_page_cost 1.1). Each
// call is one round trip (PQexecPrepared), which the floor counts.
//
// The floors read the tables of the schema that `conninfo` (a connection string with the
// search path) names: FUN_PERMISSIONS and the group directory's wk_groups and wk_memberships.
// A failure throws (installation.h's Fail).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registration_walk.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace zandrik::bench {

// The PostgreSQL server of the run, named as for the tests (ZANDRIK_TEST_PG_CONNINFO,
// ZANDRIK_TEST_PG_LOGIN, ZANDRIK_TEST_PG_PASSWORD_FILE; scripts/bench starts one); nullopt
// when none is named, and the PostgreSQL benchmarks are then not run.
struct PgServer {
  std::string conninfo;
  std::string login;
  std::string passwordFile;
  std::string password;
};
std::optional<PgServer> PgServerFromEnvironment();
// The connection string of data source `dsn` on `server`: its own schema as the search path.
std::string PgConninfo(const PgServer& server, const std::string& dsn);
// Runs `sql` on `server`; throws when it fails.
void PgExec(const PgServer& server, const std::string& sql);
// The rows of `table` (a quoted name of the benchmarks' own) in data source `dsn`'s schema.
std::int64_t PgCountRows(const PgServer& server, const std::string& dsn, const char* table);
// Adds `dsn` to the installation in a schema of its own on `server` (made afresh, dropped at
// exit), with `changes = notify` when `notifyChanges`, its tables made as init-db makes them.
void AddPostgresDataSource(const std::string& dsn, const PgServer& server, bool notifyChanges);

// A libpq connection, finished when the object goes.
class PgFloorConnection {
 public:
  PgFloorConnection(const std::string& conninfo, const std::string& login,
                    const std::string& password);
  ~PgFloorConnection();
  PgFloorConnection(const PgFloorConnection&) = delete;
  PgFloorConnection& operator=(const PgFloorConnection&) = delete;

  void Exec(const std::string& sql);
  void Prepare(const char* name, const char* sql);
  // Runs statement `name` with text parameters; the rows' first column.
  std::vector<std::string> Run(const char* name, std::initializer_list<std::string_view> values);
  // The same for a statement that gives at most one row: its values, empty without a row. A
  // write without RETURNING gives none.
  std::vector<std::string> RunForRow(const char* name,
                                     std::initializer_list<std::string_view> values);
  PGconn* get() const { return connection_; }
  // Statements run since the connection was made: its round trips.
  std::uint64_t runs() const { return runs_; }

 private:
  PGresult* Execute(const char* name, std::initializer_list<std::string_view> values);

  PGconn* connection_;
  std::uint64_t runs_ = 0;
};

// The floors of the cached check (one row lookup and a hash probe, the user's numbers loaded
// first), of the one-shot check (one query joining the row to the memberships) and of
// _FunPvInitObj (the user's numbers read into a hash map).
class PgFloor {
 public:
  PgFloor(const std::string& conninfo, const std::string& login, const std::string& password);
  void Load(std::int32_t userId);
  int CachedCheck(std::string_view upperPluginName, std::int32_t menuId);
  int OneShot(std::int32_t userId, std::string_view upperPluginName, std::string_view menuId);
  std::uint64_t roundTrips() const { return connection_.runs(); }
  std::size_t functions() const { return functions_.size(); }

 private:
  PgFloorConnection connection_;
  std::unordered_map<std::int32_t, int> functions_;
};

// Registration's floor on PostgreSQL: the rows and nodes of a shape written (or looked up)
// as the SQLite floor writes them (registration_walk.h), through statements prepared once on
// one connection kept from run to run; each write its own transaction, or with
// kOneTransaction all in one.
class PgRegistrationFloor {
 public:
  PgRegistrationFloor(const std::string& conninfo, const std::string& login,
                      const std::string& password);
  ~PgRegistrationFloor();
  void Register(const CatalogueShape& shape, FloorWrites writes);
  std::uint64_t roundTrips() const { return connection_.runs(); }

 private:
  PgFloorConnection connection_;
  std::unique_ptr<RegistrationStore> store_;
};

}  // namespace zandrik::bench
