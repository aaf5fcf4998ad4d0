// The commands of `zandrik`. Each Add…Command adds its subcommand, with its options and its
// --help, to the application, through AddCommand: when the subcommand is chosen, parsing
// stores in `chosen` the action that runs it. main runs the action once every argument is
// parsed and --config-dir is applied. An action returns the exit status, or throws CliError.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zandrik::cli {

using CommandAction = std::function<int()>;

// What --help tells of a command: its one-line summary and the footer below its options.
struct CommandHelp {
  std::string name;
  std::string summary;
  std::string footer;
};

// Adds the subcommand; when it is chosen, `chosen` becomes run(*options). The options are
// shared between the parser (which fills them) and the action.
template <class Options>
CLI::App& AddCommand(CLI::App& app, CommandAction& chosen, const CommandHelp& help,
                     std::shared_ptr<Options> options, int (*run)(const Options&)) {
  CLI::App* command = app.add_subcommand(help.name, help.summary);
  command->footer(help.footer);
  command->callback([&chosen, options, run] { chosen = [options, run] { return run(*options); }; });
  return *command;
}

// The USER argument of the commands that take a user id.
void AddUserArgument(CLI::App& command, std::string& user);
// --json, with what it prints.
void AddJsonFlag(CLI::App& command, bool& json, const char* shape);

void AddSetupCommand(CLI::App& app, CommandAction& chosen);
void AddUseCommand(CLI::App& app, CommandAction& chosen);
void AddInitDbCommand(CLI::App& app, CommandAction& chosen);
void AddRegisterCommand(CLI::App& app, CommandAction& chosen);
void AddLintCommand(CLI::App& app, CommandAction& chosen);
void AddCheckCommand(CLI::App& app, CommandAction& chosen);
void AddExplainCommand(CLI::App& app, CommandAction& chosen);
void AddMembershipCommands(CLI::App& app, CommandAction& chosen);  // grant, revoke
void AddMembersCommands(CLI::App& app, CommandAction& chosen);     // members, users, copy-user
void AddGroupsCommand(CLI::App& app, CommandAction& chosen);
void AddTreeCommand(CLI::App& app, CommandAction& chosen);
void AddDoctorCommand(CLI::App& app, CommandAction& chosen);
void AddBackupCommand(CLI::App& app, CommandAction& chosen);
void AddRestoreCommand(CLI::App& app, CommandAction& chosen);
void AddLogCommand(CLI::App& app, CommandAction& chosen);
void AddTransferCommands(CLI::App& app, CommandAction& chosen);  // export, import
void AddPruneCommand(CLI::App& app, CommandAction& chosen);
void AddHelpCommand(CLI::App& app, CommandAction& chosen);
// Built where cpp-httplib is (ZANDRIK_SERVE): not for Windows.
void AddServeCommand(CLI::App& app, CommandAction& chosen);

// The tool's own --help: its usage, options and commands.
std::string ToolHelp(const CLI::App& app);
// The arguments with "help COMMAND" read as "COMMAND --help" (after the tool's own options).
std::vector<std::string> HelpRequest(const CLI::App& app, std::vector<std::string> words);

}  // namespace zandrik::cli
