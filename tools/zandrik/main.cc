// zandrik: sets up a data source, registers a function catalogue, grants functions to users,
// checks and explains permissions and diagnoses a setup, with the library's own code and as an
// administrator of the group directory.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "change_record.h"
#include "cli_error.h"
#include "command.h"
#include "config/data_source.h"
#include "config_location.h"
#include "exit_status.h"
#include "qirra/db.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"
#include "usage_message.h"

namespace zandrik::cli {

namespace {

constexpr char kFooter[] =
    "Settings: qirraconfig.ini names the data source, datasources.ini describes it; both are\n"
    "looked for in --config-dir DIR, else in $QIRRA_CONFIG_DIR, else in the current directory.\n"
    "Text is UTF-8 on the terminal and code page 936 (GBK) in the files and tables.\n"
    "Exit status: 0 done or allowed, 1 refused, 2 bad usage, 3 a setup that does not work.\n"
    "'zandrik help COMMAND' or 'zandrik COMMAND --help' prints a command's help; 'man zandrik'\n"
    "has them all, with examples.";

std::string VersionText() {
  return "zandrik " ZANDRIK_VERSION "\nlibrary " ZANDRIK_VERSION " (" ZANDRIK_LIBRARY_FILE
         ")\nSQLite " +
         qirra::db::SqliteVersion() + "\nlibpq " + qirra::db::LibpqVersion();
}

// --dsn NAME: every operation of the process, the library's and the tool's, works on NAME.
// setup and use write which data source the settings file names, so they take none.
void UseDataSourceFor(const CLI::App& app, const std::string& typed) {
  for (const char* writer : {"setup", "use"}) {
    if (app.got_subcommand(writer)) {
      throw UsageError(std::string("--dsn before '") + writer + "' is not taken: " + writer +
                       " names the data source itself (zandrik " +
                       (std::string(writer) == "use" ? "use NAME" : "setup ... --dsn NAME") + ")");
    }
  }
  std::string name = FromTerminal(typed, "--dsn");
  if (name.empty()) {
    throw UsageError(
        "--dsn is empty: give the name of a section of datasources.ini, e.g. "
        "--dsn perm");
  }
  OverrideDataSourceName(name.c_str());
}

int Run(int argc, char** argv) {
  CLI::App app{"Function-level permissions for plug-in hosts: set up, register, grant, check.",
               "zandrik"};
  app.footer(kFooter);
  // Options are spelled --name on every system, so that a path such as /srv/app is never taken
  // for a Windows-style option /srv (the subcommands take this from the app).
  app.allow_windows_style_options(false);
  app.fallthrough();
  app.set_version_flag("--version", VersionText(),
                       "print the versions of zandrik, the library, "
                       "SQLite and libpq");
  std::string configDir;
  app.add_option("--config-dir", configDir,
                 "folder of qirraconfig.ini and datasources.ini (sets QIRRA_CONFIG_DIR)");
  std::optional<std::string> dsn;
  app.add_option("--dsn", dsn,
                 "work on data source NAME of datasources.ini for this command only, "
                 "instead of the one qirraconfig.ini names (which is left as it is)")
      ->type_name("NAME");

  CommandAction chosen;
  AddSetupCommand(app, chosen);
  AddUseCommand(app, chosen);
  AddInitDbCommand(app, chosen);
  AddRegisterCommand(app, chosen);
  AddLintCommand(app, chosen);
  AddCheckCommand(app, chosen);
  AddExplainCommand(app, chosen);
  AddMembershipCommands(app, chosen);
  AddMembersCommands(app, chosen);
  AddGroupsCommand(app, chosen);
  AddTreeCommand(app, chosen);
  AddDoctorCommand(app, chosen);
  AddBackupCommand(app, chosen);
  AddRestoreCommand(app, chosen);
  AddTransferCommands(app, chosen);
  AddPruneCommand(app, chosen);
  AddLogCommand(app, chosen);
#ifdef ZANDRIK_SERVE
  AddServeCommand(app, chosen);
#endif
  AddHelpCommand(app, chosen);
  UseHelpFormatter(app);

  std::vector<std::string> words = HelpRequest(app, std::vector<std::string>(argv, argv + argc));
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  const int count = static_cast<int>(pointers.size());
  pointers.push_back(nullptr);
  try {
    app.parse(count, pointers.data());
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    PrintMessage(UsageMessage(app, error, count, pointers.data()));
    return kExitUsage;
  }
  if (!chosen) {
    // As git does: the usage, where a person sees it, and bad usage for a script.
    std::fputs(ToolHelp(app).c_str(), stderr);
    return kExitUsage;
  }
  if (!configDir.empty()) UseConfigDir(os::PathFromTerminal(configDir, "--config-dir"));
  if (dsn) UseDataSourceFor(app, *dsn);
  // Before any connection: commands that read without checking the whole file first learn of
  // a damaged one from here.
  qirra::db::WatchSqliteFaults();
  DeclareActor(std::vector<std::string>(argv, argv + argc));
  return chosen();
}

}  // namespace

void AddUserArgument(CLI::App& command, std::string& user) {
  command.add_option("USER", user, "the user's id, a number from 1 to 2147483647")->required();
}

void AddJsonFlag(CLI::App& command, bool& json, const char* shape) {
  command.add_flag("--json", json, std::string("print JSON (UTF-8): ") + shape);
}

}  // namespace zandrik::cli

int main(int argc, char** argv) {
  using namespace zandrik::cli;
  try {
    os::PrepareStreams();
    // The arguments as UTF-8, which is what every command takes.
    std::vector<std::string> arguments = os::Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return Run(static_cast<int>(arguments.size()), pointers.data());
  } catch (const CliError& error) {
    std::fflush(stdout);
    try {
      // A failure that comes from a damaged file is told as doctor tells it.
      RequireSoundReads();
    } catch (const CliError& cause) {
      PrintMessage(cause.what());
      return cause.status();
    }
    PrintMessage(error.what());
    return error.status();
  } catch (const std::bad_alloc&) {
    PrintMessage("out of memory");
    return kExitSetup;
  }
}
