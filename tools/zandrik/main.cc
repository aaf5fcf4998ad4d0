// zandrik: sets up a data source, registers a function catalogue, grants functions to users,
// checks and explains permissions and diagnoses a setup, as a host of libzandrik and an
// administrator of the group directory.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "cli_error.h"
#include "command.h"
#include "config_location.h"
#include "exit_status.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

constexpr char kFooter[] =
    "Settings: qirraconfig.ini names the data source, datasources.ini describes it; both are\n"
    "looked for in --config-dir DIR, else in $QIRRA_CONFIG_DIR, else in the current directory.\n"
    "Text is UTF-8 on the terminal and code page 936 (GBK) in the files and tables.\n"
    "Exit status: 0 done or allowed, 1 refused, 2 bad usage, 3 a setup that does not work.";

// The first argument that names a command, skipping the global option and its value; empty
// when there is none.
std::string_view CommandWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--config-dir") {
      ++i;
      continue;
    }
    if (arg.starts_with("-")) continue;
    return arg;
  }
  return {};
}

bool IsCommand(const CLI::App& app, std::string_view word) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->get_name() == word) return true;
  return false;
}

// One line for a parse error: what is wrong, and where to read the usage.
std::string UsageMessage(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  std::string_view word = CommandWord(argc, argv);
  if (!word.empty() && !IsCommand(app, word)) {
    return "unknown command '" + Printable(word) +
           "': run 'zandrik --help' for the list of commands";
  }
  std::string help = "zandrik --help";
  for (const CLI::App* sub : app.get_subcommands()) help = "zandrik " + sub->get_name() + " --help";
  if (word.empty()) return "a command is required: run '" + help + "' for the list of commands";
  return Printable(error.what()) + ": run '" + help + "' for its usage";
}

int Run(int argc, char** argv) {
  CLI::App app{"Function-level permissions for plug-in hosts: set up, register, grant, check.",
               "zandrik"};
  app.footer(kFooter);
  app.require_subcommand(1);
  app.fallthrough();
  std::string configDir;
  app.add_option("--config-dir", configDir,
                 "folder of qirraconfig.ini and datasources.ini (sets QIRRA_CONFIG_DIR)");

  CommandAction chosen;
  AddSetupCommand(app, chosen);
  AddInitDbCommand(app, chosen);
  AddRegisterCommand(app, chosen);
  AddLintCommand(app, chosen);
  AddCheckCommand(app, chosen);
  AddExplainCommand(app, chosen);
  AddGrantCommand(app, chosen);
  AddRevokeCommand(app, chosen);
  AddGroupsCommand(app, chosen);
  AddTreeCommand(app, chosen);
  AddDoctorCommand(app, chosen);
  AddBackupCommand(app, chosen);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help
    PrintMessage(UsageMessage(app, error, argc, argv));
    return kExitUsage;
  }
  if (!configDir.empty()) UseConfigDir(configDir);
  return chosen();
}

}  // namespace

}  // namespace zandrik::cli

int main(int argc, char** argv) {
  using namespace zandrik::cli;
  try {
    return Run(argc, argv);
  } catch (const CliError& error) {
    std::fflush(stdout);
    PrintMessage(error.what());
    return error.status();
  } catch (const std::bad_alloc&) {
    PrintMessage("out of memory");
    return kExitSetup;
  }
}
