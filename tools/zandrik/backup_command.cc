// zandrik backup FILE [--json], zandrik restore FILE [--dry-run] [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "change_record.h"
#include "cli_error.h"
#include "command.h"
#include "json_output.h"
#include "qirra/db.h"
#include "qirra/os.h"
#include "setup_check.h"
#include "store_content.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

namespace fs = std::filesystem;

struct BackupOptions {
  std::string file;
  bool json = false;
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
  bool dryRun = false;
  bool json = false;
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

// What SQLite leaves beside a database file that it wrote: a copy that failed part way
// leaves its rollback journal (or log), which must go with the copy.
void RemoveSqliteCompanions(const std::string& database) {
  std::error_code ec;
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    fs::remove(os::FsPath(database + suffix), ec);
}

// Copies the SQLite database `from` into a new file `to` with the online backup; false, with
// `error` saying why, when it fails, and nothing is left at `to` or beside it then.
bool CopyIntoNewFile(const std::string& from, const std::string& to, std::string& error) {
  return qirra::os::CreateNewFile(
      to,
      [&](const std::string& beside, std::string& why) {
        why = qirra::db::BackupSqlite(from, beside);
        if (why.empty()) return true;
        RemoveSqliteCompanions(beside);
        why = "the copy of " + os::ShownPath(from) + " failed: " + why;
        return false;
      },
      error);
}

int RunBackup(const BackupOptions& options) {
  const std::string target = TargetPath(options.file);
  SetupFindings f = SqliteDataSource("pg_dump");

  // Made beside the target and given its name only when complete, never over a file.
  std::string error;
  if (!CopyIntoNewFile(f.source->path, target, error)) throw SetupError(error);
  if (options.json) {
    PrintJson({{"data_source", ToTerminal(*f.dsn)},
               {"database", {{"path", os::ShownPath(f.source->path)}}},
               {"file", os::ShownPath(target)}});
  } else {
    std::printf("backed up data source %s (%s) to %s\n", ShownName(*f.dsn).c_str(),
                os::ShownPath(f.source->path).c_str(), os::ShownPath(target).c_str());
  }
  return kExitDone;
}

// The time for a file name: 20270104T002400Z (UTC, so that names sort by time).
std::string FileNameTime() {
  std::time_t now = std::time(nullptr);
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", std::gmtime(&now));
  return text;
}

// Puts a copy of what the store `database` holds now beside it, under a name that no file
// has: database.before-restore-TIME, with -2, -3, ... added when that is taken. A sound
// database is copied with the online backup (what was committed, its log included); anything
// else byte for byte, as it stands. The name of the copy; throws a setup error when none can
// be made.
std::string KeepCurrentContent(const std::string& database, const StoreContent& content) {
  const std::string base = database + ".before-restore-" + FileNameTime();
  std::string bytes;
  if (!content.database) {
    qirra::os::FileRead read = qirra::os::ReadFile(database, bytes);
    if (!read.ok()) {
      throw SetupError("cannot keep a copy of " + os::ShownPath(database) + ": " + read.problem +
                       "; nothing was changed");
    }
  }
  std::string error;
  for (int n = 1; n < 100; ++n) {
    const std::string copy = n == 1 ? base : base + "-" + std::to_string(n);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(os::FsPath(copy), ec))) continue;
    bool made = content.database ? CopyIntoNewFile(database, copy, error)
                                 : qirra::os::CreateNewFile(
                                       copy,
                                       [&](const std::string& beside, std::string& why) {
                                         return qirra::os::ReplaceFile(beside, bytes, why);
                                       },
                                       error);
    if (made) return copy;
    if (!fs::exists(fs::symlink_status(os::FsPath(copy), ec))) break;  // not a race: a failure
  }
  throw SetupError("cannot keep a copy of " + os::ShownPath(database) + " beside it: " + error +
                   "; nothing was changed: free space there or give write access to its folder");
}

// Writes the content of `backup` into the store `database`. A sound database takes it with
// the online backup, in one transaction that the hosts holding it open see as a commit; a
// file that SQLite cannot read as a database is replaced by a new one made beside it (with
// the old file's log and index, which belong to what is replaced), which hosts open afresh.
void WriteContent(const std::string& backup, const std::string& database, bool intoDatabase) {
  std::string problem;
  if (intoDatabase) {
    problem = qirra::db::BackupSqlite(backup, database);
  } else {
    const std::string fresh = database + ".restoring-" + FileNameTime();
    std::error_code ec;
    if (qirra::os::ReplaceFile(fresh, "", problem)) {
      problem = qirra::db::BackupSqlite(backup, fresh);
      if (problem.empty()) {
        fs::perms mode = fs::status(os::FsPath(database), ec).permissions();
        if (!ec) fs::permissions(os::FsPath(fresh), mode, ec);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
          fs::remove(os::FsPath(database + suffix), ec);
        fs::rename(os::FsPath(fresh), os::FsPath(database), ec);
        if (ec) problem = ec.message();
      }
    }
    if (!problem.empty()) {
      fs::remove(os::FsPath(fresh), ec);
      RemoveSqliteCompanions(fresh);
    }
  }
  if (!problem.empty()) {
    throw SetupError("the restore into " + os::ShownPath(database) + " failed: " + problem +
                     "; it holds what it held before");
  }
}

nlohmann::json ContentJson(const StoreContent& content) {
  return {{"sound", content.sound()},
          {"problem", content.sound() ? nlohmann::json(nullptr) : nlohmann::json(content.problem)},
          {"row_count", content.rows},
          {"node_count", content.nodes},
          {"membership_count", content.memberships}};
}

std::string ContentLine(const StoreContent& content) {
  if (content.sound()) return "holds " + content.Summary();
  return content.database ? "holds " + content.Summary() + ", but " + content.problem
                          : "holds nothing that can be read: " + content.problem;
}

int RunRestore(const RestoreOptions& options) {
  if (options.file.empty()) throw UsageError("restore needs the backup's file name");
  std::error_code ec;
  const fs::path backupPath =
      fs::absolute(os::FsPath(os::PathFromTerminal(options.file, "FILE")), ec).lexically_normal();
  const std::string backup = os::PathText(backupPath);
  const std::string shown = os::ShownPath(backup);
  if (ec || !fs::is_regular_file(backupPath, ec))
    throw UsageError(shown + " does not exist: give the file that 'zandrik backup' made");
  SetupFindings f = SqliteDataSource("pg_restore");
  const std::string& database = f.source->path;
  if (fs::equivalent(backupPath, os::FsPath(database), ec))
    throw UsageError(shown + " is the data source's own database file");

  const StoreContent incoming = ReadStoreContent(backup);
  if (!incoming.sound()) {
    throw SetupError(shown + " cannot be restored: " + incoming.problem +
                     "; nothing was changed: give a file that 'zandrik backup' made");
  }
  const StoreContent current = ReadStoreContent(database);
  const std::string source =
      "data source " + ShownName(*f.dsn) + " (" + os::ShownPath(database) + ")";
  if (!options.json) {
    std::printf("%s %s\n", source.c_str(), ContentLine(current).c_str());
    std::printf("%s %s\n", shown.c_str(), ContentLine(incoming).c_str());
  }
  std::optional<std::string> kept;
  if (!options.dryRun) {
    kept = KeepCurrentContent(database, current);
    WriteContent(backup, database, current.database);
    // The record is now the backup's own; what the store recorded before went with the
    // content kept aside.
    RecordSummaryOrNote(*f.dsn, "restored",
                        "from " + shown + "; the entries before this one are the backup's, " +
                            "the store's former content and record are in " + os::ShownPath(*kept));
  }
  if (options.json) {
    PrintJson({{"data_source", ToTerminal(*f.dsn)},
               {"database", {{"path", os::ShownPath(database)}}},
               {"file", shown},
               {"dry_run", options.dryRun},
               {"store", ContentJson(current)},
               {"restored", ContentJson(incoming)},
               {"kept", kept ? nlohmann::json(os::ShownPath(*kept)) : nlohmann::json(nullptr)}});
  } else if (options.dryRun) {
    std::printf(
        "dry run: nothing was changed; without --dry-run the store would hold what %s "
        "holds\n",
        shown.c_str());
  } else {
    std::printf("kept what it held in %s (restore that file to undo this)\n",
                os::ShownPath(*kept).c_str());
    std::printf("restored %s from %s\n", source.c_str(), shown.c_str());
  }
  return kExitDone;
}

}  // namespace

void AddRestoreCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<RestoreOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"restore", "Put a backup's content into the configured SQLite data source while hosts run",
       "First checks FILE: it must be a sound SQLite database (PRAGMA quick_check) with the\n"
       "permission table and the directory's tables and every column that init-db makes;\n"
       "anything else is refused and nothing is changed. Then says what the data source holds\n"
       "and what FILE holds (rows, nodes, memberships); --dry-run stops there. Before writing\n"
       "it keeps a copy of the data source's content beside its database, in\n"
       "DATABASE.before-restore-TIME (TIME in UTC, e.g. perm.db.before-restore-20270104T002400Z;\n"
       "never overwritten), which it names: restoring that copy undoes the restore. FILE's\n"
       "content is then written with SQLite's online backup, in one transaction: hosts that\n"
       "hold the database open read the restored content at their next call. A database file\n"
       "that is no database at all (garbage) is replaced by a new file instead. FILE is kept.\n"
       "A PostgreSQL data source is restored with pg_restore. Exit status 2 when FILE does not\n"
       "exist or is the database itself, 3 when it is no sound permission database or the\n"
       "restore fails (the data source holds what it held then)."},
      options, RunRestore);
  command.add_option("FILE", options->file, "a file made by 'zandrik backup'")->required();
  command.add_flag("--dry-run", options->dryRun,
                   "check FILE and say what both hold, and change nothing");
  AddJsonFlag(command, options->json,
              "{data_source, database: {path}, file, dry_run, store, restored, kept}, store and "
              "restored {sound, problem, row_count, node_count, membership_count}");
}

void AddBackupCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<BackupOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"backup", "Copy the configured SQLite data source to a new file while hosts use it",
       "Uses SQLite's online backup: the copy holds what was committed when it began, complete\n"
       "in the one file, while hosts go on checking and registering. A PostgreSQL data source is\n"
       "backed up with pg_dump. Exit status 2 when FILE exists or its folder does not, 3 when\n"
       "the data source cannot be copied (nothing is left at FILE or beside it then)."},
      options, RunBackup);
  command.add_option("FILE", options->file, "the new file (never overwritten)")->required();
  AddJsonFlag(command, options->json, "{data_source, database: {path}, file}");
}

}  // namespace zandrik::cli
