/*
 * Answers permission checks and writes registrations with plain prepared statements on PostgreSQL,
 * as a baseline to hold the library's times against. PgFloorConnection carries the SQL: Run and
 * RunForRow both go through Execute, which counts the statement and throws on failure. PgFloor
 * must Load a user before CachedCheck means anything, while OneShot asks the server for
 * everything. PgRegistrationFloor lends its connection to a store that WalkRegistration drives.
 * The free functions make, fill and drop one schema per data source.
 */
#include "libpq_floor.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <vector>

#include "installation.h"
#include "sqlite_floor.h"

namespace zandrik::bench {
namespace {

struct ResultDeleter {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Without this, libpq prints notices to stderr, such as the one for a DROP SCHEMA IF EXISTS that
// finds no schema.
void IgnoreNotice(void* /*context*/, const char* /*message*/) {}

}  // namespace

std::optional<PgServer> PgServerFromEnvironment() {
  const char* conninfo = std::getenv("ZANDRIK_TEST_PG_CONNINFO");
  const char* login = std::getenv("ZANDRIK_TEST_PG_LOGIN");
  const char* passwordFile = std::getenv("ZANDRIK_TEST_PG_PASSWORD_FILE");
  // All three variables must be set; a partly named server counts as none.
  if (conninfo == nullptr || login == nullptr || passwordFile == nullptr) return std::nullopt;
  PgServer server{conninfo, login, passwordFile, ""};
  std::ifstream in(passwordFile);
  // Only the first line is the password, without its newline; an unreadable file leaves it empty.
  // The path is kept as well, because the data source's section names the file and not the
  // password.
  std::getline(in, server.password);
  return server;
}

std::string PgConninfo(const PgServer& server, const std::string& dsn) {
  // Unqualified table names on such a connection resolve in the data source's schema: dsn "checks"
  // gives zandrik_bench_checks.
  return server.conninfo + " options='-c search_path=zandrik_bench_" + dsn + "'";
}

void AddPostgresDataSource(const std::string& dsn, const PgServer& server, bool notifyChanges) {
  std::string schema = "zandrik_bench_" + dsn;
  // Clears a schema left by a run that did not reach its cleanup. PQexec sends both statements as
  // one transaction, so a failed CREATE also undoes the DROP.
  PgExec(server, "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
  Installation& installation = Installation::Get();
  // Registered before the tables are made, so the schema is dropped even if AddDataSource throws.
  // The captures are copies because the cleanup outlives this call.
  installation.AtExit([server, schema] {
    try {
      PgExec(server, "DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    } catch (const std::exception&) {  // the server is gone, and its schemas with it
    }
  });
  installation.AddDataSource(dsn, "driver = postgresql\nconninfo = " + PgConninfo(server, dsn) +
                                      "\nlogin = " + server.login +
                                      "\npassword_file = " + server.passwordFile + "\n" +
                                      (notifyChanges ? "changes = notify\n" : ""));
}

void PgExec(const PgServer& server, const std::string& sql) {
  PgFloorConnection connection(server.conninfo, server.login, server.password);
  connection.Exec(sql);
}

std::int64_t PgCountRows(const PgServer& server, const std::string& dsn, const char* table) {
  PgFloorConnection connection(PgConninfo(server, dsn), server.login, server.password);
  // The table name goes into the SQL as it stands, so an upper-case name must bring its own double
  // quotes.
  connection.Prepare("count", (std::string("SELECT count(*) FROM ") + table).c_str());
  return std::stoll(connection.RunForRow("count", {}).at(0));
}

// Takes commands only: a statement that returns rows ends in PGRES_TUPLES_OK and throws. It does
// not add to runs_.
void PgFloorConnection::Exec(const std::string& sql) {
  Result result(PQexec(connection_, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) Fail("the libpq floor cannot run " + sql);
}

PgFloorConnection::PgFloorConnection(const std::string& conninfo, const std::string& login,
                                     const std::string& password) {
  const char* keywords[] = {"dbname", "user", "password", "client_encoding", nullptr};
  const char* values[] = {conninfo.c_str(), login.c_str(), password.c_str(), "GBK", nullptr};
  // The final 1 makes libpq expand the dbname value as a whole connection string. The later
  // keywords override what that string says, so login and password win over any in conninfo.
  connection_ = PQconnectdbParams(keywords, values, 1);
  // A refused connection still gives an object, with a bad status; null means only that none could
  // be allocated.
  if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK)
    Fail("the libpq floor cannot connect");
  PQsetNoticeProcessor(connection_, IgnoreNotice, nullptr);
  Result set(PQexec(connection_, "SET random_page_cost = 1.1"));
  if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) Fail("the libpq floor cannot set up");
}

PgFloorConnection::~PgFloorConnection() { PQfinish(connection_); }

void PgFloorConnection::Prepare(const char* name, const char* sql) {
  // No parameter types are given, so the server infers them from the SQL: the text "7" compared
  // with an integer column is read as an integer.
  Result result(PQprepare(connection_, name, sql, 0, nullptr));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    Fail(std::string("the libpq floor cannot prepare ") + name);
}

PGresult* PgFloorConnection::Execute(const char* name,
                                     std::initializer_list<std::string_view> values) {
  // libpq wants NUL-terminated strings, which a string_view need not be. All copies are made
  // before any pointer is taken, so no reallocation can leave a pointer dangling.
  std::vector<std::string> texts(values.begin(), values.end());
  std::vector<const char*> pointers;
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  ++runs_;
  Result result(PQexecPrepared(connection_, name, static_cast<int>(pointers.size()),
                               pointers.data(), nullptr, nullptr, 0));
  ExecStatusType status = PQresultStatus(result.get());
  // Both outcomes are good: rows from a SELECT or RETURNING, or plain completion of a write.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    Fail(std::string("the libpq floor's ") + name + " failed");
  // The caller owns the result; Run and RunForRow wrap it at once.
  return result.release();
}

std::vector<std::string> PgFloorConnection::RunForRow(
    const char* name, std::initializer_list<std::string_view> values) {
  Result result(Execute(name, values));
  std::vector<std::string> row;
  // A write without RETURNING has no tuples and leaves here too. Below, a NULL column reads as an
  // empty string.
  if (PQntuples(result.get()) == 0) return row;
  for (int column = 0; column < PQnfields(result.get()); ++column)
    row.emplace_back(PQgetvalue(result.get(), 0, column));
  return row;
}

std::vector<std::string> PgFloorConnection::Run(const char* name,
                                                std::initializer_list<std::string_view> values) {
  Result result(Execute(name, values));
  std::vector<std::string> rows;
  for (int i = 0; i < PQntuples(result.get()); ++i)
    rows.emplace_back(PQgetvalue(result.get(), i, 0));
  return rows;
}

PgFloor::PgFloor(const std::string& conninfo, const std::string& login, const std::string& password)
    : connection_(conninfo, login, password) {
  connection_.Prepare("functions",
                      "SELECT g.workflow_id FROM wk_groups g JOIN wk_memberships m "
                      "ON m.group_id = g.id WHERE m.user_id = $1 AND g.group_type = 3");
  connection_.Prepare("lookup",
                      "SELECT \"WORKFLOWID\" FROM \"FUN_PERMISSIONS\" "
                      "WHERE \"PLUGINNAME\" = $1 AND \"MENUID\" = $2");
  connection_.Prepare("one_shot",
                      "SELECT 1 FROM \"FUN_PERMISSIONS\" p "
                      "JOIN wk_groups g ON g.workflow_id = p.\"WORKFLOWID\" AND g.group_type = 3 "
                      "JOIN wk_memberships m ON m.group_id = g.id AND m.user_id = $3 "
                      "WHERE p.\"PLUGINNAME\" = $1 AND p.\"MENUID\" = $2 LIMIT 1");
}

void PgFloor::Load(std::int32_t userId) {
  // Clearing first lets one floor serve several users in turn, with nothing left from the one
  // before.
  functions_.clear();
  for (const std::string& text : connection_.Run("functions", {std::to_string(userId)})) {
    std::int32_t number = FloorDecimalValue(text);
    if (number > 0) functions_[number] = 1;
  }
}

int PgFloor::CachedCheck(std::string_view upperPluginName, std::int32_t menuId) {
  std::vector<std::string> rows =
      connection_.Run("lookup", {upperPluginName, std::to_string(menuId)});
  // The emptiness test must come first, as front() needs a row. If the row's number is 17, the
  // answer is 1 only when Load found 17 for the user; an unknown row gives 0.
  return !rows.empty() && functions_.contains(FloorDecimalValue(rows.front())) ? 1 : 0;
}

int PgFloor::OneShot(std::int32_t userId, std::string_view upperPluginName,
                     std::string_view menuId) {
  // The user id goes last because it is $3, though the SQL mentions it before $1.
  return connection_.Run("one_shot", {upperPluginName, menuId, std::to_string(userId)}).empty() ? 0
                                                                                                : 1;
}

namespace {

// The catalogue's rows and nodes through statements prepared on one connection.
class PgRegistrationStore final : public RegistrationStore {
 public:
  // Statement names are unique within a connection and preparing one twice fails, so a connection
  // can serve one store only.
  explicit PgRegistrationStore(PgFloorConnection& connection) : connection_(connection) {
    connection_.Prepare("find_root",
                        "SELECT code FROM wk_groups WHERE group_type = 3 AND code >= '3000000' "
                        "AND code <= '3999999' AND name = $1 ORDER BY code LIMIT 1");
    connection_.Prepare("find_node",
                        "SELECT code, name FROM wk_groups WHERE workflow_id = $1 "
                        "ORDER BY id LIMIT 1");
    // One statement both starts and advances the counter: the first call for a parent inserts and
    // returns 1, the next ones return 2, 3 and so on, with no separate read that another session
    // could slip between.
    connection_.Prepare(
        "next_in_sequence",
        "INSERT INTO wk_code_sequences (parent, last_used) VALUES ($1, 1) "
        "ON CONFLICT (parent) DO UPDATE SET last_used = wk_code_sequences.last_used + 1 "
        "RETURNING last_used");
    connection_.Prepare(
        "insert_node",
        "INSERT INTO wk_groups (code, name, workflow_id, address, extra_text1, extra_text2, "
        "level, group_type, reserved_head_hex, reserved_tail_hex) "
        "VALUES ($1, $2, $3, $4, '', '', $5, 3, '00000000', '0000000000000000')");
    connection_.Prepare("find_row",
                        "SELECT \"ado$row_id\", \"PLUGINID\", \"PLUGINNAME\", \"PLUGINDES\", "
                        "\"MENUID\", \"MENUNAME\", \"WORKFLOWID\" FROM \"FUN_PERMISSIONS\" "
                        "WHERE \"PLUGINNAME\" = $1 AND \"MENUID\" = $2");
    connection_.Prepare("insert_row",
                        "INSERT INTO \"FUN_PERMISSIONS\" (\"PLUGINID\", \"PLUGINNAME\", "
                        "\"PLUGINDES\", \"MENUID\", \"MENUNAME\", \"WORKFLOWID\") "
                        "VALUES ($1, $2, $3, $4, $5, $6)");
  }

  // An empty string means that no root has this name. If several do, the lowest code in the range
  // wins.
  std::string FindRoot(const std::string& name) override {
    std::vector<std::string> row = connection_.RunForRow("find_root", {name});
    return row.empty() ? std::string() : row[0];
  }
  std::string FindNode(const std::string& key) override {
    std::vector<std::string> row = connection_.RunForRow("find_node", {key});
    return row.empty() ? std::string() : row[0];
  }
  std::int64_t NextInSequence(const std::string& parent) override {
    std::vector<std::string> row = connection_.RunForRow("next_in_sequence", {parent});
    return row.empty() ? 0 : std::stoll(row[0]);
  }
  void InsertNode(const std::string& code, const std::string& name, const std::string& key,
                  const std::string& address, int level) override {
    // There is no row to read back; a failed insert throws inside Execute.
    connection_.RunForRow("insert_node", {code, name, key, address, std::to_string(level)});
  }
  bool FindRow(const std::string& pluginName, const std::string& menuId) override {
    return !connection_.RunForRow("find_row", {pluginName, menuId}).empty();
  }
  void InsertRow(const std::string& pluginId, const std::string& pluginName,
                 const std::string& pluginDescription, const std::string& menuId,
                 const std::string& menuName, const std::string& number) override {
    connection_.RunForRow("insert_row",
                          {pluginId, pluginName, pluginDescription, menuId, menuName, number});
  }

 private:
  // Borrowed: the connection must outlive the store.
  PgFloorConnection& connection_;
};

}  // namespace

// The store's constructor already prepares statements, so connection_ has to be built first. Its
// place before store_ in the class ensures that, and also that it is destroyed last.
PgRegistrationFloor::PgRegistrationFloor(const std::string& conninfo, const std::string& login,
                                         const std::string& password)
    : connection_(conninfo, login, password),
      store_(std::make_unique<PgRegistrationStore>(connection_)) {}

PgRegistrationFloor::~PgRegistrationFloor() = default;

void PgRegistrationFloor::Register(const CatalogueShape& shape, FloorWrites writes) {
  // Without an open transaction, PostgreSQL commits each statement by itself. BEGIN and COMMIT go
  // through Exec, so roundTrips() leaves them out.
  if (writes == FloorWrites::kOneTransaction) connection_.Exec("BEGIN");
  WalkRegistration(*store_, shape, writes);
  if (writes == FloorWrites::kOneTransaction) connection_.Exec("COMMIT");
}

}  // namespace zandrik::bench
