// The commands of `zandrik`. Each Add…Command adds its subcommand, with its options and its
// --help, to the application; when the subcommand is chosen, parsing stores in `chosen` the
// action that runs it. main runs the action once every argument is parsed and --config-dir
// is applied. An action returns the exit status, or throws CliError.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace zandrik::cli {

using CommandAction = std::function<int()>;

void AddSetupCommand(CLI::App& app, CommandAction& chosen);
void AddInitDbCommand(CLI::App& app, CommandAction& chosen);
void AddRegisterCommand(CLI::App& app, CommandAction& chosen);
void AddLintCommand(CLI::App& app, CommandAction& chosen);
void AddCheckCommand(CLI::App& app, CommandAction& chosen);
void AddExplainCommand(CLI::App& app, CommandAction& chosen);
void AddGrantCommand(CLI::App& app, CommandAction& chosen);
void AddRevokeCommand(CLI::App& app, CommandAction& chosen);
void AddGroupsCommand(CLI::App& app, CommandAction& chosen);
void AddTreeCommand(CLI::App& app, CommandAction& chosen);
void AddDoctorCommand(CLI::App& app, CommandAction& chosen);
void AddBackupCommand(CLI::App& app, CommandAction& chosen);

}  // namespace zandrik::cli
