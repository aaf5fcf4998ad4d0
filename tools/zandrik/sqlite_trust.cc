/*
 * Finds out whether other users of the machine can write an SQLite database file or its folder,
 * and either closes that access or reports it. Setup calls LookAtSqliteFiles before the schema is
 * made and passes the record to SettleSqliteTrust afterwards, so only paths that were absent have
 * their access changed.
 */
#include "sqlite_trust.h"

#include <filesystem>

#include "cli_error.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

std::string FolderOf(const std::string& path) {
  return os::PathText(os::FsPath(path).parent_path());
}

void WarnIfOthersWrite(std::vector<Problem>& warnings, const std::string& path,
                       const std::string& what, const char* consequence) {
  if (!os::OthersMayWrite(path)) return;
  std::string cause = what + " " + os::ShownPath(path) +
                      " may be written by every user of this machine, " + consequence;
  std::string fix = "take that access away (" + os::DenyWriteCommand(path) + ")";
  // Must be built before the next line moves cause and fix away.
  std::string message = "warning: " + cause + ": " + fix;
  warnings.push_back({std::move(cause), std::move(fix), std::move(message)});
}

}  // namespace

std::vector<Problem> SqliteTrustWarnings(const std::string& path) {
  std::vector<Problem> warnings;
  WarnIfOthersWrite(warnings, path, "the database file",
                    "and whoever writes it can change "
                    "every permission");
  WarnIfOthersWrite(warnings, FolderOf(path), "the database's folder",
                    "who can put another database in its place");
  return warnings;
}

SqliteFilesBefore LookAtSqliteFiles(const std::string& path) {
  std::error_code ec;
  // The error_code overloads do not throw: a failed look yields false, the same as absent.
  return {path, std::filesystem::exists(os::FsPath(path), ec),
          std::filesystem::is_directory(os::FsPath(FolderOf(path)), ec)};
}

void SettleSqliteTrust(const SqliteFilesBefore& before) {
  std::vector<std::string> made;
  if (!before.fileExisted) made.push_back(before.path);
  if (!before.folderExisted) made.push_back(FolderOf(before.path));
  for (const std::string& one : made) {
    // A throw here reaches setup before rollback.Keep(), so datasources.ini is put back.
    if (!os::DenyWriteToOthers(one)) {
      throw SetupError("cannot take write access for others from " + os::ShownPath(one) +
                       ": take it away yourself (" + os::DenyWriteCommand(one) + ")");
    }
  }
  // Checked after the loop, so the warnings describe the access that remains.
  for (const Problem& warning : SqliteTrustWarnings(before.path)) PrintMessage(warning.message);
}

}  // namespace zandrik::cli
