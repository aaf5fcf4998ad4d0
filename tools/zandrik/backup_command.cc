// zandrik backup FILE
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

namespace zandrik::cli {

namespace {

namespace fs = std::filesystem;

struct BackupOptions {
  std::string file;
};

std::string TargetPath(const std::string& typed) {
  if (typed.empty()) throw UsageError("backup needs a file name, e.g. zandrik backup perm-copy.db");
  std::error_code ec;
  fs::path path = fs::absolute(typed, ec).lexically_normal();
  if (ec) throw UsageError("backup " + typed + ": " + ec.message());
  if (fs::exists(fs::symlink_status(path, ec)))
    throw UsageError(path.string() + " already exists: give the name of a new file");
  if (!fs::is_directory(path.parent_path(), ec)) {
    throw UsageError("the folder " + path.parent_path().string() + " of " + path.string() +
                     " does not exist: create it first, or choose another path");
  }
  return path.string();
}

int RunBackup(const BackupOptions& options) {
  const std::string target = TargetPath(options.file);
  SetupFindings f = InspectSetup(SetupDepth::kDataSource);
  if (!f.source) throw SetupError(f.problems.front().message);
  if (f.source->driver != qirra::db::Driver::kSqlite) {
    throw SetupError("data source " + ShownName(*f.dsn) +
                     " is on a PostgreSQL server: back it up with the server's own tool, " +
                     "pg_dump, using the conninfo and login of its section in " + f.registryPath);
  }
  if (!f.databaseFound) throw SetupError(f.problems.front().message);

  // Made beside the target and given its name only when complete, never over a file.
  std::string error;
  bool copied = qirra::os::CreateNewFile(
      target,
      [&](const std::string& beside, std::string& why) {
        why = qirra::db::BackupSqlite(f.source->path, beside);
        if (!why.empty()) why = "the backup of " + f.source->path + " failed: " + why;
        return why.empty();
      },
      error);
  if (!copied) throw SetupError(error);
  std::printf("backed up data source %s (%s) to %s\n", ShownName(*f.dsn).c_str(),
              f.source->path.c_str(), target.c_str());
  return kExitDone;
}

}  // namespace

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
