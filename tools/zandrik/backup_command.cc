// zandrik backup FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "qirra/db.h"
#include "setup_check.h"

namespace zandrik::cli {

namespace {

namespace fs = std::filesystem;

struct BackupOptions {
  std::string file;
};

// The copy is made in a new file beside the target and linked into place only when complete,
// so that the target never holds part of a copy and an existing file is never overwritten
// (not even one made meanwhile).
class PartialCopy {
 public:
  explicit PartialCopy(const std::string& target) : path_(target + ".partial-XXXXXX") {
    int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      error_ = std::strerror(errno);
      path_.clear();
      return;
    }
    ::fchmod(fd, 0644);
    ::close(fd);
  }
  ~PartialCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // Gives the copy the name `target`; false, with error() set, when that cannot be done.
  bool PlaceAt(const std::string& target) {
    if (::link(path_.c_str(), target.c_str()) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  std::string path_;
  std::string error_;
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
  if (!f.source) throw SetupError(f.problems.front());
  if (f.source->driver != qirra::db::Driver::kSqlite) {
    throw SetupError("data source " + ShownName(*f.dsn) +
                     " is on a PostgreSQL server: back it up with the server's own tool, " +
                     "pg_dump, using the conninfo and login of its section in " + f.registryPath);
  }
  if (!f.databaseFound) throw SetupError(f.problems.front());

  PartialCopy copy(target);
  if (copy.path().empty())
    throw SetupError("cannot create a file beside " + target + ": " + copy.error());
  std::string problem = qirra::db::BackupSqlite(f.source->path, copy.path());
  if (!problem.empty()) throw SetupError("the backup of " + f.source->path + " failed: " + problem);
  if (!copy.PlaceAt(target)) throw SetupError("cannot write " + target + ": " + copy.error());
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
