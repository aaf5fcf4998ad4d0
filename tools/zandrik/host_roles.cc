/*
 * Builds the PostgreSQL blocks that make the two roles and a host's login, and runs them over a
 * connection to a given data source. Setting up runs the block for the roles first and the one for
 * the login second, because the second grants zandrik_host. Refreshing runs the first block alone,
 * and only where zandrik_host is found. When the server refuses, both throw a SetupError that says
 * how to get the SQL for an administrator to run.
 */
#include "host_roles.h"

#include <optional>

#include "cli_error.h"
#include "qirra/data_failure.h"
#include "qirra/db.h"
#include "setup_check.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

// The tables and what each role may do with them. A table not there (the record of changes
// of an older schema, say) is skipped, and covered when the SQL runs again.
constexpr char kRolesSql[] = R"sql(DO $zandrik_roles$
DECLARE
  s text := pg_catalog.current_schema();
  t text;
  r text;
BEGIN
  FOREACH r IN ARRAY ARRAY['zandrik_host', 'zandrik_admin'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = r) THEN
      BEGIN
        EXECUTE pg_catalog.format('CREATE ROLE %I NOLOGIN', r);
      EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL;  -- made meanwhile by another session
      END;
    END IF;
  END LOOP;
  EXECUTE pg_catalog.format('GRANT USAGE ON SCHEMA %I TO zandrik_host, zandrik_admin', s);
  FOREACH t IN ARRAY ARRAY['FUN_PERMISSIONS', 'wk_groups', 'wk_memberships',
                           'wk_code_sequences', 'wk_list_stamps', 'wk_change_log'] LOOP
    IF pg_catalog.to_regclass(pg_catalog.format('%I.%I', s, t)) IS NOT NULL THEN
      EXECUTE pg_catalog.format('REVOKE ALL ON TABLE %I.%I FROM zandrik_host', s, t);
      EXECUTE pg_catalog.format('GRANT ALL ON TABLE %I.%I TO zandrik_admin', s, t);
      IF t <> 'wk_change_log' THEN
        EXECUTE pg_catalog.format('GRANT SELECT ON TABLE %I.%I TO zandrik_host', s, t);
      END IF;
      IF t IN ('FUN_PERMISSIONS', 'wk_groups', 'wk_code_sequences') THEN
        EXECUTE pg_catalog.format('GRANT INSERT, UPDATE ON TABLE %I.%I TO zandrik_host', s, t);
      END IF;
      IF t = 'wk_list_stamps' THEN
        -- the stamp that a write of groups moves (its trigger runs as the writer)
        EXECUTE pg_catalog.format(
          'GRANT UPDATE (records_stamp) ON TABLE %I.%I TO zandrik_host', s, t);
      END IF;
    END IF;
  END LOOP;
  -- the change signal's counter, which its trigger moves at every write
  IF pg_catalog.to_regclass(pg_catalog.format('%I.qirra_change_count', s)) IS NOT NULL THEN
    EXECUTE pg_catalog.format(
      'GRANT USAGE, SELECT ON SEQUENCE %I.qirra_change_count TO zandrik_host, zandrik_admin', s);
  END IF;
END
$zandrik_roles$)sql";

// An SQL string literal: a quote inside the text is doubled, so o'neil becomes 'o''neil'.
std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string RolesSql() { return kRolesSql; }

// Each step tests first, so the block can run again. The login is made before pg_has_role is
// asked, which fails for a role that does not exist. For a login that is already there the
// verifier goes unused, and its password stays as it was.
std::string HostLoginSql(const std::string& login, const std::string& verifier) {
  // The name travels as a literal into the block and as an identifier into the statements.
  std::string create = "CREATE ROLE %I LOGIN";
  // The verifier is quoted twice: here as a literal of CREATE ROLE, and again when the whole
  // statement becomes a literal of the block. A verifier abc is 'abc' here and ''abc'' in the
  // block.
  if (!verifier.empty()) create += " PASSWORD " + Literal(verifier);
  return "DO $zandrik_login$\nBEGIN\n  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE "
         "rolname = " +
         Literal(login) + ") THEN\n    EXECUTE pg_catalog.format(" + Literal(create) + ", " +
         Literal(login) + ");\n  END IF;\n  IF NOT pg_catalog.pg_has_role(" + Literal(login) +
         ", 'zandrik_host', 'MEMBER') THEN\n    EXECUTE pg_catalog.format('GRANT zandrik_host "
         "TO %I', " +
         Literal(login) + ");\n  END IF;\nEND\n$zandrik_login$";
}

namespace {

// An unknown data source, missing credentials and a failed connection all end in the same error.
// On return *source therefore has a value, which lets SetUpHostRoles read admin->login without a
// test.
qirra::db::Lease Connect(const std::string& dsn, std::optional<qirra::db::DataSource>* source) {
  *source = qirra::db::FindDataSource(dsn);
  std::optional<qirra::db::Credentials> credentials;
  if (*source) credentials = qirra::db::CredentialsFor(**source);
  qirra::db::Lease lease;
  if (credentials) lease = qirra::db::Acquire(**source, *credentials);
  if (!lease) {
    throw SetupError("data source " + ShownName(dsn) +
                     " cannot be reached to make the roles: run 'zandrik --dsn " + ToTerminal(dsn) +
                     " doctor'");
  }
  return lease;
}

// Starts with a colon because it continues the caller's sentence. RefreshHostRoles has no login to
// name and passes the placeholder NAME.
std::string RolesFix(const std::string& hostLogin) {
  return ": have a database administrator run the SQL that 'zandrik setup --postgresql ... "
         "--host-login " +
         hostLogin + " --print-sql' prints";
}

}  // namespace

void SetUpHostRoles(const std::string& adminDsn, const std::string& hostLogin,
                    const std::string& hostPasswordFile) {
  std::optional<qirra::db::DataSource> admin;
  qirra::db::Lease lease = Connect(adminDsn, &admin);
  // Not a data source of the registry: it holds just the fields set here, so that CredentialsFor
  // can get the password for the host's login.
  qirra::db::DataSource host;
  host.driver = qirra::db::Driver::kPostgresql;
  host.login = hostLogin;
  host.passwordFile = hostPasswordFile;
  std::optional<qirra::db::Credentials> hostCredentials = qirra::db::CredentialsFor(host);
  // The SQL carries this verifier in place of the password. Without credentials it is empty, and a
  // login made by the block then has no password.
  std::string verifier = hostCredentials ? qirra::db::PasswordVerifier(*lease.get(), hostLogin,
                                                                       hostCredentials->password())
                                         : std::string();
  // Cleared so that the cause read below belongs to these two statements and not to an earlier
  // failure.
  AfxClearDataFailure();
  // The roles come first, since the login is made a member of zandrik_host. If they fail, the
  // second block is not run.
  if (lease->Exec(RolesSql()) != qirra::db::Status::kOk ||
      lease->Exec(HostLoginSql(hostLogin, verifier)) != qirra::db::Status::kOk) {
    // Only chooses the wording: a lack of privilege names the login and what it needs, and any
    // other cause gets the general sentence.
    bool refused = AfxLastDataFailure() == AfxDataFailure::kNoPrivilege;
    throw SetupError(std::string(refused ? "the login " + admin->login + " may not make the " +
                                               "roles (it needs to own the tables and CREATEROLE)"
                                         : "the roles could not be made") +
                     RolesFix(hostLogin) + ", then run setup again");
  }
}

void RefreshHostRoles(const std::string& dsn) {
  std::optional<qirra::db::DataSource> source;
  qirra::db::Lease lease = Connect(dsn, &source);
  qirra::db::Statement* roles =
      lease->Prepare("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = 'zandrik_host'");
  // The comma runs Reset before Step, so the query starts from its beginning. One row means that
  // the role exists.
  bool exist = roles != nullptr && (roles->Reset(), roles->Step() == qirra::db::Status::kRow);
  // Ends the query before the next SQL runs on the same connection.
  if (roles != nullptr) roles->Reset();
  if (!exist) return;
  // The whole block runs again: roles that exist are left in place, and the grants are repeated
  // for every listed table that is there now.
  if (lease->Exec(RolesSql()) != qirra::db::Status::kOk) {
    throw SetupError(
        "the roles zandrik_host and zandrik_admin could not be given the new "
        "tables" +
        RolesFix("NAME") + ", or run 'zandrik init-db' as the tables' owner");
  }
}

}  // namespace zandrik::cli
