/*
 * Asks a PostgreSQL server what the login of a data source may do, and words the warnings and
 * errors that follow from such rights. ReadLoginPrivileges turns the rows of a single query into a
 * LoginPrivileges, and HostLoginWarnings makes at most one problem from its two flags.
 * ThrowIfMembershipRefused works apart from these: it looks at the last data failure, so it has to
 * run after the failed change and before other data work.
 */
#include "login_privileges.h"

#include "cli_error.h"
#include "qirra/data_failure.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

// The names are sent as one comma-separated text, so none may contain a comma. The query quotes
// them as identifiers, which keeps their case: FUN_PERMISSIONS is found only under its upper-case
// name.
constexpr const char* kTables[] = {"FUN_PERMISSIONS",   "wk_groups",      "wk_memberships",
                                   "wk_code_sequences", "wk_list_stamps", "wk_change_log"};

// For each table of the current schema that exists: its name, whether the login may read it,
// and whether it may insert into or update it. Then one row without a name: whether it may
// change memberships, and the schema.
constexpr char kPrivileges[] =
    "SELECT t.name, pg_catalog.has_table_privilege(c.oid, 'SELECT'), "
    "pg_catalog.has_table_privilege(c.oid, 'INSERT, UPDATE') "
    "FROM pg_catalog.unnest(pg_catalog.string_to_array(?, ',')) WITH ORDINALITY AS t(name, n) "
    "JOIN pg_catalog.pg_class c ON c.oid = pg_catalog.to_regclass("
    "pg_catalog.quote_ident(pg_catalog.current_schema()) || '.' || pg_catalog.quote_ident(t.name)) "
    "UNION ALL SELECT NULL, "
    "coalesce(pg_catalog.has_table_privilege(pg_catalog.to_regclass('wk_memberships'), "
    "'INSERT, UPDATE, DELETE, TRUNCATE'), false), "
    "pg_catalog.has_schema_privilege(pg_catalog.current_schema(), 'CREATE') OR EXISTS ("
    "SELECT 1 FROM pg_catalog.pg_class c WHERE c.relnamespace = "
    "pg_catalog.current_schema()::pg_catalog.regnamespace AND "
    "c.relname = ANY (pg_catalog.string_to_array(?, ',')) AND "
    "pg_catalog.pg_has_role(c.relowner, 'USAGE'))";

std::string TableList() {
  std::string list;
  for (const char* table : kTables) {
    if (!list.empty()) list += ',';
    list += table;
  }
  return list;
}

}  // namespace

// For dsn "perm" this gives "--dsn perm-admin" if that source is found, else "--dsn admin"; the
// fallback is not looked up.
std::string AdministratorDsnOption(const std::string& dsn) {
  std::string admin = dsn + "-admin";
  if (!qirra::db::FindDataSource(admin)) admin = "admin";
  return "--dsn " + ToTerminal(admin);
}

// Each step that fails ends in null, so a caller can tell "not known" from a login that has no
// rights, whose flags are false.
std::optional<LoginPrivileges> ReadLoginPrivileges(const qirra::db::DataSource& source) {
  if (source.driver != qirra::db::Driver::kPostgresql) return std::nullopt;
  std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(source);
  if (!credentials) return std::nullopt;
  qirra::db::Lease lease = qirra::db::Acquire(source, *credentials);
  if (!lease) return std::nullopt;
  qirra::db::Statement* query = lease->Prepare(kPrivileges);
  if (query == nullptr) return std::nullopt;
  query->Reset();
  const std::string tables = TableList();
  // Both placeholders take the same list: the first for the rows per table, the second for the
  // test of who owns the tables.
  query->BindText(1, tables);
  query->BindText(2, tables);
  LoginPrivileges privileges;
  qirra::db::Status status;
  while ((status = query->Step()) == qirra::db::Status::kRow) {
    // The row without a name is the summary, and its two columns mean something else than those of
    // a table row, so it is handled before a name is read.
    if (query->ColumnIsNull(0)) {
      privileges.changesMemberships = query->ColumnText(1) == "t";
      privileges.changesSchema = query->ColumnText(2) == "t";
      continue;
    }
    std::string table(query->ColumnText(0));
    if (query->ColumnText(1) == "t") privileges.reads.push_back(table);
    if (query->ColumnText(2) == "t") privileges.writes.push_back(table);
  }
  query->Reset();
  // The loop also ends on an error; the rows read until then are dropped, as a partial answer
  // would look like missing rights.
  if (status != qirra::db::Status::kDone) return std::nullopt;
  return privileges;
}

std::vector<Problem> HostLoginWarnings(const LoginPrivileges& privileges,
                                       const qirra::db::DataSource& source,
                                       const std::string& dsn) {
  if (!privileges.changesMemberships && !privileges.changesSchema) return {};
  std::string what = privileges.changesMemberships && privileges.changesSchema
                         ? "memberships and the schema"
                         : (privileges.changesMemberships ? "memberships" : "the schema");
  std::string cause = "the login " + source.login + " of data source " + ShownName(dsn) +
                      ", which the hosts use, may change " + what +
                      ": whoever runs a host can read its password and change every permission";
  std::string fix =
      "give the hosts a login of least privilege (zandrik setup --postgresql ... "
      "--host-login NAME, see the README)";
  // Composed before the next line moves cause and fix away.
  std::string message = "warning: " + cause + "; " + fix;
  return {{std::move(cause), std::move(fix), std::move(message)}};
}

// Returns quietly for any other kind of failure, which is left to the caller to report.
void ThrowIfMembershipRefused(const std::string& dsn) {
  if (AfxLastDataFailure() != AfxDataFailure::kNoPrivilege) return;
  throw SetupError(
      "this login may not change memberships: use the administrator's data source, e.g. " +
      AdministratorDsnOption(dsn));
}

}  // namespace zandrik::cli
