// zandrik backup FILE, zandrik restore FILE
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "qirra/db.h"
#include "qirra/os.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

namespace fs = std::filesystem;

struct BackupOptions {
  std::string file;
};

// Turns the typed name into the absolute path of a file that does not exist yet, in a folder that
// does. Each refusal is a UsageError, and RunBackup calls this before it looks at the data source,
// so a bad name is reported first.
std::string TargetPath(const std::string& typed) {
  if (typed.empty()) throw UsageError("backup needs a file name, e.g. zandrik backup perm-copy.db");
  std::error_code ec;
  // Making the path absolute gives it a parent folder to test: a bare "copy.db" has an empty
  // parent path, while "/work/copy.db" has "/work". Normalising also turns "/work/a/../copy.db"
  // into that same path.
  fs::path path =
      fs::absolute(os::FsPath(os::PathFromTerminal(typed, "FILE")), ec).lexically_normal();
  if (ec) throw UsageError("backup " + Printable(typed) + ": " + ec.message());
  const std::string shown = os::ShownPath(os::PathText(path));
  // symlink_status does not follow links, so a link whose target is missing still counts as an
  // existing name and is refused.
  if (fs::exists(fs::symlink_status(path, ec)))
    throw UsageError(shown + " already exists: give the name of a new file");
  // With an error code passed, a folder that cannot be examined yields false and is refused like a
  // missing one.
  if (!fs::is_directory(path.parent_path(), ec)) {
    throw UsageError("the folder " + os::ShownPath(os::PathText(path.parent_path())) + " of " +
                     shown + " does not exist: create it first, or choose another path");
  }
  return os::PathText(path);
}

struct RestoreOptions {
  std::string file;
};

// The configured SQLite data source, found with its database file; otherwise a setup error
// that says so, and for PostgreSQL which of the server's tools to use.
SetupFindings SqliteDataSource(const char* tool) {
  SetupFindings f = InspectSetup(SetupDepth::kDataSource);
  // Depends on InspectSetup giving at least one problem whenever it leaves the source unset or the
  // database not found: front() of an empty list is undefined.
  if (!f.source) throw SetupError(f.problems.front().message);
  // Tested before databaseFound, so that the user of a PostgreSQL source is pointed to the
  // server's tool and is not told about a database file.
  if (f.source->driver != qirra::db::Driver::kSqlite) {
    throw SetupError("data source " + ShownName(*f.dsn) +
                     " is on a PostgreSQL server: use the server's own tool, " + tool +
                     ", with the conninfo and login of its section in " +
                     os::ShownPath(f.registryPath));
  }
  if (!f.databaseFound) throw SetupError(f.problems.front().message);
  return f;
}

// The target name and the data source are both settled before anything is written.
int RunBackup(const BackupOptions& options) {
  const std::string target = TargetPath(options.file);
  SetupFindings f = SqliteDataSource("pg_dump");

  // Made beside the target and given its name only when complete, never over a file.
  std::string error;
  bool copied = qirra::os::CreateNewFile(
      target,
      [&](const std::string& beside, std::string& why) {
        // BackupSqlite reports by text, and an empty one means success. The callback turns this
        // into the true or false that CreateNewFile expects and passes the reason out through why.
        why = qirra::db::BackupSqlite(f.source->path, beside);
        if (!why.empty())
          why = "the backup of " + os::ShownPath(f.source->path) + " failed: " + why;
        return why.empty();
      },
      error);
  if (!copied) throw SetupError(error);
  std::printf("backed up data source %s (%s) to %s\n", ShownName(*f.dsn).c_str(),
              os::ShownPath(f.source->path).c_str(), os::ShownPath(target).c_str());
  return kExitDone;
}

// Uses the same BackupSqlite call as the backup with the two paths exchanged: the backup file is
// the source and the live database the destination. That call is the one step that changes the
// database, so each check stands before it.
int RunRestore(const RestoreOptions& options) {
  if (options.file.empty()) throw UsageError("restore needs the backup's file name");
  std::error_code ec;
  const fs::path backupPath =
      fs::absolute(os::FsPath(os::PathFromTerminal(options.file, "FILE")), ec).lexically_normal();
  const std::string backup = os::PathText(backupPath);
  const std::string shown = os::ShownPath(backup);
  // ec still holds the result of making the path absolute and is tested first, since
  // is_regular_file sets it anew. A folder is refused here as well, with the same message as a
  // missing file.
  if (ec || !fs::is_regular_file(backupPath, ec))
    throw UsageError(shown + " does not exist: give the file that 'zandrik backup' made");
  SetupFindings f = SqliteDataSource("pg_restore");
  // Compares the files themselves and not their spelling, so the database is recognised through a
  // link or another path too. If the comparison fails with an error it yields false, and the
  // restore goes on to the next check.
  if (fs::equivalent(backupPath, os::FsPath(f.source->path), ec))
    throw UsageError(shown + " is the data source's own database file");
  // The backup file is examined before the copy starts, so one that SQLite finds damaged never
  // reaches the live database.
  qirra::db::SqliteDiagnosis found = qirra::db::DiagnoseSqlite(backup, false);
  if (found.fault != qirra::db::SqliteFault::kNone) {
    throw SetupError(shown + " cannot be restored, it is no sound database (SQLite: " +
                     found.reason + "); nothing was changed");
  }
  // The backup API writes the copy into the live database in one transaction: hosts that have
  // it open read the restored content at their next call, never a mix.
  std::string problem = qirra::db::BackupSqlite(backup, f.source->path);
  if (!problem.empty())
    throw SetupError("the restore into " + os::ShownPath(f.source->path) + " failed: " + problem);
  std::printf("restored data source %s (%s) from %s\n", ShownName(*f.dsn).c_str(),
              os::ShownPath(f.source->path).c_str(), shown.c_str());
  return kExitDone;
}

}  // namespace

// The options object is shared because it outlives this function: the parser fills it later, and
// RunRestore reads it after that.
void AddRestoreCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<RestoreOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"restore", "Put a backup's content into the configured SQLite data source while hosts run",
       "Writes FILE's content into the data source's database with SQLite's online backup, in\n"
       "one transaction: hosts that hold it open read the restored content at their next call.\n"
       "FILE is kept. A PostgreSQL data source is restored with pg_restore. Exit status 2 when\n"
       "FILE does not exist or is the database itself, 3 when it is no sound database or the\n"
       "restore fails (nothing is changed then)."},
      options, RunRestore);
  // CLI11 keeps a reference to options->file and writes to it while parsing, so binding a local
  // variable here would leave that reference dangling.
  command.add_option("FILE", options->file, "a file made by 'zandrik backup'")->required();
}

// Built like the restore command, with options of its own, so the two FILE arguments do not share
// storage.
void AddBackupCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<BackupOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"backup", "Copy the configured SQLite data source to a new file while hosts use it",
       "Uses SQLite's online backup: the copy holds what was committed when it began, complete\n"
       "in the one file, while hosts go on checking and registering. A PostgreSQL data source is\n"
       "backed up with pg_dump. Exit status 2 when FILE exists or its folder does not, 3 when\n"
       "the data source cannot be copied."},
      options, RunBackup);
  command.add_option("FILE", options->file, "the new file (never overwritten)")->required();
}

}  // namespace zandrik::cli
