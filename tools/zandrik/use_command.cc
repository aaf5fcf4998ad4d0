// zandrik use DSN [--yes] [--json]: switches the data source that qirraconfig.ini names.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "config/data_source.h"
#include "config_location.h"
#include "json_output.h"
#include "qirra/db.h"
#include "settings_edit.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

struct UseOptions {
  std::string dsn;
  bool yes = false;
  bool json = false;
};

int RunUse(const UseOptions& options) {
  const std::string dsn = FromTerminal(options.dsn, "DSN");
  const std::string registryPath = RegistryFilePath();
  if (!qirra::db::FindDataSource(dsn)) {
    std::string problem = qirra::db::DataSourceProblem(dsn);
    throw UsageError("data source " + ShownName(dsn) + " is not described in " +
                     os::ShownPath(registryPath) +
                     (problem.empty() ? std::string() : " (" + problem + ")") +
                     ": nothing changed; add its section there (zandrik setup --dsn NAME writes "
                     "one), or name one that is");
  }
  const int kind = DataSourceKind(dsn.c_str());
  if (PermissionsOff(dsn.c_str()) && !options.yes) {
    throw UsageError("data source " + ShownName(dsn) + " has kind = 3: under it " +
                     KindMeaning(kind) + "; nothing changed: add --yes to switch every host to " +
                     "it all the same");
  }
  const std::string settingsPath = SettingsFilePath();
  const std::string previous(ReadDataSourceName().View());
  WriteSettingsFile(settingsPath, SettingsNaming(settingsPath, ReadSettingsFile(settingsPath), dsn),
                    "check the folder's permissions");
  if (options.json) {
    PrintJson({{"settings", {{"path", os::ShownPath(settingsPath)}}},
               {"data_source", ToTerminal(dsn)},
               {"previous",
                previous.empty() ? nlohmann::json(nullptr) : nlohmann::json(ToTerminal(previous))},
               {"kind", kind},
               {"kind_meaning", KindMeaning(kind)}});
    return kExitDone;
  }
  std::printf("%s names data source %s now\n", os::ShownPath(settingsPath).c_str(),
              ShownName(dsn).c_str());
  if (kind == 3) {
    std::printf("under kind 3 %s; 'zandrik use NAME' switches back\n", KindMeaning(kind).c_str());
  }
  return kExitDone;
}

}  // namespace

void AddUseCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<UseOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"use", "Switch the data source that qirraconfig.ini names to one of datasources.ini",
       "Sets 名称 = DSN in the section [数据源] of qirraconfig.ini and keeps everything else in\n"
       "the file byte for byte (its encoding, byte-order mark, line ends, comments, other keys\n"
       "and sections); the file keeps its mode and owner, and a symbolic link is written through\n"
       "to its target. Hosts take the new data source at their next call. A name that\n"
       "datasources.ini does not describe as a usable data source is refused (exit status 2)\n"
       "and nothing changes; so is one of kind 3, under which permissions are not enforced,\n"
       "unless --yes is given. Exit status 3 when the file cannot be written."},
      options, RunUse);
  command.add_option("DSN", options->dsn, "a section of datasources.ini")->required();
  command.add_flag("--yes", options->yes,
                   "switch to a data source of kind 3 (every check answers allowed)");
  AddJsonFlag(command, options->json,
              "{settings: {path}, data_source, previous, kind, kind_meaning}");
}

}  // namespace zandrik::cli
