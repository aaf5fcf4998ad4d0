// zandrik use DSN: switches the data source that qirraconfig.ini names.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "config_location.h"
#include "ini_section.h"
#include "qirra/db.h"
#include "qirra/os.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

struct UseOptions {
  std::string dsn;
};

// The name is checked before the settings file is read or replaced, so a refused DSN leaves that
// file as it was.
int RunUse(const UseOptions& options) {
  const std::string dsn = FromTerminal(options.dsn, "DSN");
  const std::string registryPath = RegistryFilePath();
  if (!qirra::db::FindDataSource(dsn)) {
    // The reason may be empty; the parentheses are then left out.
    std::string problem = qirra::db::DataSourceProblem(dsn);
    throw UsageError("data source " + ShownName(dsn) + " is not described in " +
                     os::ShownPath(registryPath) +
                     (problem.empty() ? std::string() : " (" + problem + ")") +
                     ": nothing changed; add its section there (zandrik setup --dsn NAME writes "
                     "one), or name one that is");
  }
  const std::string settingsPath = SettingsFilePath();
  std::string error;
  // The replacement is built from the file's current content, so the read has to come before the
  // write. On failure, error carries the reason into the exception.
  if (!qirra::os::ReplaceFile(settingsPath, SettingsNaming(ReadIniFile(settingsPath), dsn),
                              error)) {
    throw SetupError(error + ": check the folder's permissions");
  }
  // Printed only after the replacement succeeded, so the line can be relied on as confirmation.
  std::printf("%s names data source %s now\n", os::ShownPath(settingsPath).c_str(),
              ShownName(dsn).c_str());
  return kExitDone;
}

}  // namespace

void AddUseCommand(CLI::App& app, CommandAction& chosen) {
  // Shared ownership matters here: CLI11 keeps a reference to dsn and writes to it during parsing,
  // after this function has returned.
  auto options = std::make_shared<UseOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"use", "Switch the data source that qirraconfig.ini names to one of datasources.ini",
       "Rewrites the section [数据源] of qirraconfig.ini to 名称 = DSN and keeps its other\n"
       "sections; hosts take the new data source at their next call. A name that\n"
       "datasources.ini does not describe as a usable data source is refused (exit status 2)\n"
       "and nothing changes. Exit status 3 when the file cannot be written."},
      options, RunUse);
  // Being required, a missing DSN fails the parse instead of reaching RunUse as an empty name.
  command.add_option("DSN", options->dsn, "a section of datasources.ini")->required();
}

}  // namespace zandrik::cli
