// zandrik init-db [DSN]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "host_roles.h"
#include "qirra/db.h"
#include "schema_setup.h"
#include "setup_check.h"
#include "sqlite_trust.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

struct InitDbOptions {
  std::string dsn;
};

// The configured data source, as far as the settings and the registry go: its database may
// still be missing, since creating it is this command's work.
std::string ConfiguredDataSource() {
  SetupFindings findings = InspectSetup(SetupDepth::kDataSource);
  if (!findings.source) throw SetupError(findings.problems.front().message);
  return *findings.dsn;
}

int RunInitDb(const InitDbOptions& options) {
  std::string dsn = options.dsn.empty() ? ConfiguredDataSource() : FromTerminal(options.dsn, "DSN");
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn);
  if (!source) {
    throw SetupError("data source " + ShownName(dsn) + " is not described in " +
                     qirra::db::RegistryPath() + ": add a section " + ShownName(dsn) +
                     " with driver = sqlite and path = FILE, or run 'zandrik setup'");
  }
  // A file that is there but broken fails with its cause, not with a table that cannot be
  // made; a missing one (in a folder that exists) is created, writable by no other users.
  std::optional<SqliteFilesBefore> sqliteBefore;
  if (source->driver == qirra::db::Driver::kSqlite) {
    sqliteBefore = LookAtSqliteFiles(source->path);
    SetupFindings findings;
    findings.dsn = dsn;
    findings.source = source;
    findings.registryPath = qirra::db::RegistryPath();
    if (std::optional<DatabaseFault> fault = SqliteDatabaseFault(findings, !source->readOnly))
      throw SetupError(fault->message);
  }
  CreateSchema(dsn);
  if (sqliteBefore) SettleSqliteTrust(*sqliteBefore);
  if (source->driver == qirra::db::Driver::kPostgresql) RefreshHostRoles(dsn);
  std::string where =
      source->driver == qirra::db::Driver::kSqlite ? os::ShownPath(source->path) : "the server";
  std::printf(
      "schema ready in data source %s (%s): table FUN_PERMISSIONS and the group "
      "directory's tables\n",
      ShownName(dsn).c_str(), where.c_str());
  return kExitDone;
}

}  // namespace

void AddInitDbCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<InitDbOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"init-db", "Create FUN_PERMISSIONS and the group directory's tables where they are missing",
       "FUN_PERMISSIONS has six text columns (PLUGINID, PLUGINNAME, PLUGINDES, MENUID, MENUNAME,\n"
       "WORKFLOWID), unique on PLUGINNAME and MENUID. Existing tables and rows are kept, so it\n"
       "can be run any number of times. An SQLite database file is created when missing.\n"
       "Exit status 3 when the data source is unknown or its schema cannot be created."},
      options, RunInitDb);
  command.add_option("DSN", options->dsn,
                     "the data source (default: the one named in qirraconfig.ini)");
}

}  // namespace zandrik::cli
