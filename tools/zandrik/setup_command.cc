// zandrik setup (--sqlite FILE | --postgresql CONNINFO --login NAME [--password-file FILE]
//                [--host-login NAME [--host-password-file FILE] [--print-sql]])
//               [--dsn NAME] [--config-dir DIR] [--use] [--force] [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "config/data_source.h"
#include "config_location.h"
#include "host_roles.h"
#include "json_output.h"
#include "model/cp936_text.h"
#include "qirra/db.h"
#include "qirra/ini.h"
#include "qirra/os.h"
#include "schema_setup.h"
#include "settings_edit.h"
#include "setup_check.h"
#include "sqlite_trust.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

namespace fs = std::filesystem;

struct SetupOptions {
  std::string sqlite;
  std::string postgresql;  // libpq conninfo
  std::string login;
  std::string passwordFile;
  std::string hostLogin;  // PostgreSQL: the hosts' login of least privilege
  std::string hostPasswordFile;
  bool printSql = false;
  CLI::Option* sqliteOption = nullptr;
  CLI::Option* postgresqlOption = nullptr;
  std::string dsn = "perm";
  std::string configDir;
  bool use = false;
  bool force = false;
  bool json = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The name becomes a section header in datasources.ini and a value in qirraconfig.ini, so it
// must read back as itself: nothing that the INI rules would trim, end or take as syntax.
void CheckDataSourceName(const std::string& cp936, const std::string& typed) {
  bool ok =
      !cp936.empty() && !IsBlank(cp936.front()) && !IsBlank(cp936.back()) && cp936.front() != ';';
  for (std::size_t i = 0; i < cp936.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(cp936[i]);
    // The trail byte of a double-byte character (乚 is 81 5D) is part of it, not a bracket.
    if (IsLeadByte(b) && i + 1 < cp936.size() && static_cast<unsigned char>(cp936[i + 1]) >= 0x40) {
      ++i;
      continue;
    }
    char c = cp936[i];
    if (b < 0x20 || b == 0x7F || c == '[' || c == ']' || c == '=' || c == '"' || c == '\'')
      ok = false;
  }
  if (!ok) {
    throw UsageError("--dsn '" + Printable(typed) + "' cannot be a data-source name: use a " +
                     "name without brackets, '=', quotes, control characters, a leading ';' " +
                     "or blanks at either end, e.g. --dsn perm");
  }
}

// A path as the value of `path =`: quoted when the INI rules would otherwise trim or unquote
// it (a value in one pair of quotes loses them, so quoting always gives the bytes back).
std::string IniValue(const std::string& path) {
  auto special = [](char c) { return IsBlank(c) || c == '"' || c == '\''; };
  // The path must not be empty, since front() and back() need a character; the callers refuse
  // empty values first. Only the ends matter: /srv/my perm.db stays bare, while host=db
  // options='-c x' ends in a quote and is wrapped in double quotes, which the reader takes off
  // again.
  if (special(path.front()) || special(path.back())) return '"' + path + '"';
  return path;
}

// A value that becomes one line of datasources.ini.
void CheckOneLine(const std::string& typed, const char* option, const char* what) {
  // A line break would end the value early, and the rest would be read as another line of the
  // section.
  if (typed.find_first_of("\r\n") != std::string::npos) {
    throw UsageError(std::string(option) + " '" + Printable(typed) + "' holds a line break: give " +
                     what + " without one");
  }
}

// The file is later opened by programs started in other folders, so a relative name would mean a
// different file for each. The option's name is passed in only for the messages.
std::string AbsolutePath(const std::string& typed, const char* option) {
  std::error_code ec;
  fs::path path =
      fs::absolute(os::FsPath(os::PathFromTerminal(typed, option)), ec).lexically_normal();
  // The error is tested after the normalizing, which works on the text alone and so does no harm
  // to the empty path that a failure gives. In /srv, data/../perm.db becomes /srv/perm.db;
  // symbolic links are not resolved.
  if (ec) throw UsageError(std::string(option) + " '" + Printable(typed) + "': " + ec.message());
  return os::PathText(path);
}

std::string DatabasePath(const std::string& typed) {
  if (typed.empty()) throw UsageError("--sqlite needs a file name, e.g. --sqlite perm.db");
  CheckOneLine(typed, "--sqlite", "a file name");
  std::error_code ec;
  const std::string text = AbsolutePath(typed, "--sqlite");
  const fs::path path = os::FsPath(text);
  // A path that does not exist yet is no folder either and goes on, since the database file may
  // still have to be created.
  if (fs::is_directory(path, ec)) {
    throw UsageError("--sqlite " + os::ShownPath(text) + " is a folder: give the database " +
                     "file's name, e.g. --sqlite " +
                     os::ShownPath(qirra::os::Join(text, "perm.db")));
  }
  // The configuration folder is made when missing, so the database may go there too.
  bool inConfigDir = path.parent_path() == os::FsPath(ConfigDir()).lexically_normal();
  // RunSetup makes the configuration folder only after planning, so --config-dir /srv/new with
  // --sqlite /srv/new/perm.db must pass while /srv/new is still missing. Any other missing folder
  // is refused here, before anything is written.
  if (!inConfigDir && !fs::is_directory(path.parent_path(), ec)) {
    throw UsageError("the folder " + os::ShownPath(os::PathText(path.parent_path())) +
                     " of --sqlite does not " + "exist: create it first, or choose another path");
  }
  return text;
}

void WriteOrThrow(const std::string& path, const std::string& bytes) {
  WriteSettingsFile(path, bytes, "check the folder's permissions, or choose another --config-dir");
}

// The data source as the registry will describe it, and the lines of its section.
struct PlannedSource {
  std::string lines;
  std::string description;  // for the report, e.g. "SQLite, /srv/perm.db"
  std::string where;        // where the schema is, e.g. the SQLite file
  std::string sqlitePath;   // SQLite: the database file
};

// A path as datasources.ini holds it: code page 936 text on every system, relative to the
// settings folder (with '/') when `path` lies inside it, so that a settings folder shared by
// Linux and Windows works on both; else absolute. A usage error when 936 cannot hold it.
std::string RegistryPathText(const std::string& path, const char* option) {
  std::string written = path;
  const fs::path relative =
      os::FsPath(path).lexically_relative(fs::absolute(os::FsPath(ConfigDir())).lexically_normal());
  if (!relative.empty() && *relative.begin() != "..") written = os::GenericPathText(relative);
  std::string cp936;
  if (!os::PathInCp936(written, cp936)) {
    throw UsageError(std::string(option) + " " + os::ShownPath(path) +
                     " cannot be written in datasources.ini, whose text is code page 936 " +
                     "(GBK): it has characters that GBK does not hold; choose a path without " +
                     "them");
  }
  return cp936;
}

PlannedSource PlanSqlite(const SetupOptions& options) {
  const std::string database = DatabasePath(options.sqlite);
  return {"driver = sqlite\npath = " + IniValue(RegistryPathText(database, "--sqlite")) + "\n",
          "SQLite, " + os::ShownPath(database), os::ShownPath(database), database};
}

// The section lines and description of a PostgreSQL data source with `login` and `passwordFile`
// (each named by its option in messages).
PlannedSource PostgresqlSource(const SetupOptions& options, const std::string& login,
                               const char* loginOption, const std::string& passwordFile,
                               const char* passwordOption) {
  CheckOneLine(login, loginOption, "a role name");
  std::string lines = "driver = postgresql\nconninfo = " + IniValue(options.postgresql) +
                      "\nlogin = " + IniValue(login) + "\n";
  std::string description = "PostgreSQL (" + options.postgresql + "), login " + login;
  if (!passwordFile.empty()) {
    CheckOneLine(passwordFile, passwordOption, "a file name");
    qirra::db::DataSource probe;
    probe.driver = qirra::db::Driver::kPostgresql;
    probe.passwordFile = AbsolutePath(passwordFile, passwordOption);
    std::string problem = qirra::db::PasswordFileProblem(probe);
    if (!problem.empty()) {
      throw UsageError(std::string(passwordOption) + " " + os::ShownPath(probe.passwordFile) +
                       " cannot be used: " + problem);
    }
    lines +=
        "password_file = " + IniValue(RegistryPathText(probe.passwordFile, passwordOption)) + "\n";
    description += ", password from " + os::ShownPath(probe.passwordFile);
  }
  return {lines, description, "", ""};
}

PlannedSource PlanPostgresql(const SetupOptions& options, const std::string& dsn) {
  if (options.postgresql.empty()) {
    throw UsageError("--postgresql needs a libpq connection string, e.g. --postgresql " +
                     std::string("'host=db.example.org dbname=perm'"));
  }
  CheckOneLine(options.postgresql, "--postgresql", "a connection string");
  if (options.login.empty()) {
    throw UsageError("--postgresql needs --login NAME: the role that the library and the group " +
                     std::string("directory connect as"));
  }
  PlannedSource planned =
      PostgresqlSource(options, options.login, "--login", options.passwordFile, "--password-file");
  planned.where = "data source " + ShownName(dsn);
  return planned;
}

// Puts datasources.ini back as it was unless Keep() is called: the registry is written first,
// since everything after it finds the data source through it.
class RegistryRollback {
 public:
  // Reads the old content at once, so the object has to be created before the first write to the
  // file.
  explicit RegistryRollback(std::string path) : path_(std::move(path)) {
    std::string bytes;
    if (qirra::os::ReadFile(path_, bytes).ok()) previous_ = std::move(bytes);
  }
  // Runs on every way out of RunSetup, also while an exception is passing through. Errors are
  // therefore swallowed: throwing from here would end the program and hide the failure that caused
  // the rollback. With no earlier content to restore, the new file is removed.
  ~RegistryRollback() {
    if (kept_) return;
    std::string ignored;
    std::error_code ec;
    if (previous_)
      qirra::os::ReplaceFile(path_, *previous_, ignored);
    else
      fs::remove(os::FsPath(path_), ec);
  }
  // Not copyable, because a copy would have its own kept_ flag and could undo the write after
  // Keep() was called on the other object.
  RegistryRollback(const RegistryRollback&) = delete;
  RegistryRollback& operator=(const RegistryRollback&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  // Optional so that a file that was there but empty is restored as an empty file, while one that
  // was not there is removed again.
  std::optional<std::string> previous_;
  bool kept_ = false;
};

// The written section, read back as the library reads it, must give a data source that
// answers; the registry's own rules say what is refused (e.g. a password in the conninfo).
void CheckWrittenSource(const std::string& dsn) {
  std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource(dsn);
  if (!source) {
    // A usage error, since what the registry refuses comes from the options; a server that does
    // not answer is a setup error further down.
    throw UsageError("data source " + ShownName(dsn) +
                     " cannot be used: " + qirra::db::DataSourceProblem(dsn));
  }
  // For SQLite there is no server to reach, and the database file may not exist until CreateSchema
  // has run.
  if (source->driver != qirra::db::Driver::kPostgresql) return;
  std::optional<qirra::db::Credentials> credentials = qirra::db::CredentialsFor(*source);
  // Without credentials no connection can be tried, so the reason is taken from the password file
  // instead. Either way an empty text means success.
  std::string problem = credentials ? qirra::db::ConnectionProblem(*source, *credentials)
                                    : qirra::db::PasswordFileProblem(*source);
  if (!problem.empty()) {
    throw SetupError("data source " + ShownName(dsn) + " cannot be reached: " + OneLine(problem) +
                     "; check --postgresql, --login and --password-file, and that the server " +
                     "runs");
  }
}

// The data source of the schema's owner beside the hosts' one.
std::string AdminDataSourceName(const std::string& dsn) { return dsn + "-admin"; }

// --print-sql: the roles' SQL for a database administrator, nothing written or connected.
int PrintHostRolesSql(const SetupOptions& options) {
  CheckOneLine(options.hostLogin, "--host-login", "a role name");
  std::printf(
      "-- Run as a login that owns the tables and may create roles, connected to the database\n"
      "-- and schema of the data source (after 'zandrik init-db' made the tables), e.g. with\n"
      "-- psql -v ON_ERROR_STOP=1; again after init-db adds a table. Then set the host\n"
      "-- login's password with psql's \\password if it has none.\n"
      "%s;\n%s;\n",
      RolesSql().c_str(), HostLoginSql(options.hostLogin, "").c_str());
  return kExitDone;
}

// Refuses to write the section of an existing data source `name` without --force.
void RefuseExisting(const SetupOptions& options, const std::string& registryPath,
                    const std::string& registry, const std::string& name) {
  if (qirra::ini::ParseFileBytes(registry).FindSection(name) != nullptr && !options.force) {
    throw UsageError("data source " + ShownName(name) + " is described in " +
                     os::ShownPath(registryPath) + " already: add --force to write its section " +
                     "anew (its database and the other sections are kept), or give another " +
                     "--dsn NAME to add a data source beside it");
  }
}

int RunSetup(const SetupOptions& options) {
  if (!options.configDir.empty())
    UseConfigDir(os::PathFromTerminal(options.configDir, "--config-dir"));
  const bool postgresql = options.postgresqlOption->count() > 0;
  if (!postgresql && options.sqliteOption->count() == 0) {
    throw UsageError("setup needs --sqlite FILE (an embedded database) or --postgresql CONNINFO " +
                     std::string("--login NAME (a shared server)"));
  }
  if (options.printSql) return PrintHostRolesSql(options);
  const std::string dsn = FromTerminal(options.dsn, "--dsn");
  CheckDataSourceName(dsn, options.dsn);
  const PlannedSource planned = postgresql ? PlanPostgresql(options, dsn) : PlanSqlite(options);
  // With a host login the hosts' data source is the host login's, and the schema's owner gets
  // one of its own beside it, NAME-admin, for the commands that change memberships.
  const std::string adminDsn = options.hostLogin.empty() ? dsn : AdminDataSourceName(dsn);
  std::optional<PlannedSource> host;
  if (!options.hostLogin.empty()) {
    host = PostgresqlSource(options, options.hostLogin, "--host-login", options.hostPasswordFile,
                            "--host-password-file");
  }

  const std::string dir = ConfigDir();
  std::optional<SqliteFilesBefore> sqliteBefore;
  if (!postgresql) sqliteBefore = LookAtSqliteFiles(planned.sqlitePath);
  std::error_code ec;
  fs::create_directories(os::FsPath(dir), ec);
  if (ec) throw SetupError("cannot create the folder " + os::ShownPath(dir) + ": " + ec.message());
  const std::string settingsPath = SettingsFilePath();
  const std::string registryPath = RegistryFilePath();
  const std::string oldRegistry = ReadSettingsFile(registryPath);
  RefuseExisting(options, registryPath, oldRegistry, dsn);
  if (host) RefuseExisting(options, registryPath, oldRegistry, adminDsn);
  // The hosts' data source changes only when asked (--use) or when none is named yet: adding a
  // data source moves nobody.
  const std::string named(ReadDataSourceName().View());
  const bool switching = options.use || named.empty() || named == dsn;

  // Only the section of --dsn and, when switching, the data-source name are setup's: every
  // other line of either file stays as it is.
  std::string registry = RegistryWith(
      registryPath,
      oldRegistry.empty() ? "; Data sources, one section each (written by zandrik setup).\n"
                          : oldRegistry,
      adminDsn, planned.lines);
  if (host) registry = RegistryWith(registryPath, registry, dsn, host->lines);

  RegistryRollback rollback(registryPath);
  WriteOrThrow(registryPath, registry);
  CheckWrittenSource(adminDsn);
  CreateSchema(adminDsn);
  if (host) {
    SetUpHostRoles(adminDsn, options.hostLogin,
                   options.hostPasswordFile.empty()
                       ? std::string()
                       : AbsolutePath(options.hostPasswordFile, "--host-password-file"));
    CheckWrittenSource(dsn);
  }
  if (sqliteBefore) SettleSqliteTrust(*sqliteBefore);
  if (switching) {
    WriteOrThrow(settingsPath, SettingsNaming(settingsPath, ReadSettingsFile(settingsPath), dsn));
  }
  rollback.Keep();

  const std::string inUse = switching ? dsn : named;
  if (options.json) {
    PrintJson({{"settings", {{"path", os::ShownPath(settingsPath)}}},
               {"registry", {{"path", os::ShownPath(registryPath)}}},
               {"data_source", ToTerminal(dsn)},
               {"description", host ? host->description : planned.description},
               {"admin_data_source",
                host ? nlohmann::json(ToTerminal(adminDsn)) : nlohmann::json(nullptr)},
               {"in_use", ToTerminal(inUse)},
               {"switched", switching && named != dsn}});
    return kExitDone;
  }
  if (switching) {
    std::printf("wrote %s: data source %s\n", os::ShownPath(settingsPath).c_str(),
                ShownName(dsn).c_str());
  }
  std::printf("wrote %s: %s is %s\n", os::ShownPath(registryPath).c_str(),
              ShownName(adminDsn).c_str(), planned.description.c_str());
  if (host) {
    std::printf("wrote %s: %s is %s, a member of role %s (the hosts' data source)\n",
                os::ShownPath(registryPath).c_str(), ShownName(dsn).c_str(),
                host->description.c_str(), kHostRole);
  }
  std::printf("schema ready in %s: table FUN_PERMISSIONS and the group directory's tables\n",
              planned.where.c_str());
  if (!switching) {
    std::printf(
        "%s still names data source %s, which the hosts go on using: 'zandrik use %s' "
        "switches them\n",
        os::ShownPath(settingsPath).c_str(), ShownName(named).c_str(), ToTerminal(dsn).c_str());
  }
  if (dir != CurrentFolder()) {
    const std::string shown = os::ShownPath(dir);
    std::printf("later commands find this setup with --config-dir %s or QIRRA_CONFIG_DIR=%s\n",
                shown.c_str(), shown.c_str());
  }
  return kExitDone;
}

}  // namespace

void AddSetupCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<SetupOptions>();
  CLI::App* command = app.add_subcommand(
      "setup",
      "Write qirraconfig.ini and datasources.ini for an embedded SQLite data source or a shared "
      "PostgreSQL one, and create its schema");
  options->sqliteOption = command->add_option(
      "--sqlite", options->sqlite,
      "the SQLite database file, created when missing (relative to the current directory)");
  options->postgresqlOption = command->add_option(
      "--postgresql", options->postgresql,
      "a libpq connection string without a password, e.g. 'host=db.example.org dbname=perm'");
  CLI::Option* login =
      command->add_option("--login", options->login, "PostgreSQL: the role to connect as");
  CLI::Option* passwordFile = command->add_option(
      "--password-file", options->passwordFile,
      "PostgreSQL: a file readable by its owner only whose first line is the role's password");
  CLI::Option* hostLogin = command->add_option(
      "--host-login", options->hostLogin,
      "PostgreSQL: the login that hosts use, made a member of role zandrik_host (read, and "
      "write what registration writes); made when missing, with the password of "
      "--host-password-file");
  CLI::Option* hostPasswordFile = command->add_option(
      "--host-password-file", options->hostPasswordFile,
      "PostgreSQL: a file readable by its owner only whose first line is the host login's "
      "password");
  CLI::Option* printSql = command->add_flag(
      "--print-sql", options->printSql,
      "print the SQL that makes the roles and the host login, for a database administrator to "
      "run, and write nothing");
  options->sqliteOption->excludes(options->postgresqlOption);
  login->needs(options->postgresqlOption);
  passwordFile->needs(options->postgresqlOption);
  hostLogin->needs(options->postgresqlOption);
  hostPasswordFile->needs(hostLogin);
  printSql->needs(hostLogin);
  command->add_option("--dsn", options->dsn, "the data source's name")->capture_default_str();
  command->add_option("--config-dir", options->configDir,
                      "where to write the two files (default: --config-dir of zandrik, else "
                      "$QIRRA_CONFIG_DIR, else the current directory); created when missing");
  command->add_flag("--use", options->use,
                    "also name the data source in qirraconfig.ini, so that the hosts use it at "
                    "their next call");
  command->add_flag("--force", options->force,
                    "write anew the section of a --dsn that datasources.ini describes already "
                    "(its database is kept)");
  AddJsonFlag(*command, options->json,
              "{settings: {path}, registry: {path}, data_source, description, "
              "admin_data_source, in_use, switched}");
  command->footer(
      "datasources.ini gets one section [NAME] with driver = sqlite and path = FILE, or driver =\n"
      "postgresql, conninfo, login and password_file (the password itself is never written).\n"
      "Paths are code page 936 text like the rest of the file, relative to the settings folder\n"
      "(with '/') when the file lies inside it, else absolute; a path that code page 936 cannot\n"
      "hold is refused. A new NAME is added beside the sections there; the hosts' data source\n"
      "stays: qirraconfig.ini's [数据源] gets 名称 = NAME (code page 936) only when it names none\n"
      "yet, or with --use (or 'zandrik use NAME' later). Only that section and that key are\n"
      "written: every other line of both files stays byte for byte, in the file's encoding and\n"
      "line ends; each file keeps its mode and owner, a symbolic link is written through to its\n"
      "target, and each is written through a new file renamed into place.\n"
      "With --host-login, [NAME] gets the host login and [NAME-admin] the --login (the\n"
      "schema's owner, for grant and revoke: zandrik --dsn NAME-admin grant ...); the roles\n"
      "zandrik_host and zandrik_admin are made or brought up to date, and the host login is\n"
      "made (its password sent as a SCRAM verifier) or made a member of zandrik_host. --login\n"
      "then needs to own the tables and CREATEROLE; --print-sql prints that SQL for a\n"
      "database administrator instead.\n"
      "Exit status 2 when datasources.ini describes NAME already and --force is not given, for\n"
      "a conninfo that holds a password and for a password file that others may read; 3 when\n"
      "the server cannot be reached or the schema cannot be created. Nothing is written then\n"
      "(datasources.ini is put back as it was).");
  command->callback([&chosen, options] { chosen = [options] { return RunSetup(*options); }; });
}

}  // namespace zandrik::cli
