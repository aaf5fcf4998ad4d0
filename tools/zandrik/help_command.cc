// zandrik help [COMMAND]: the tool's usage, or a command's help, as --help prints them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli_error.h"
#include "command.h"
#include "usage_message.h"

namespace zandrik::cli {

namespace {

struct HelpOptions {
  const CLI::App* app = nullptr;
  std::string command;
};

int RunHelp(const HelpOptions& options) {
  std::string text;
  if (options.command.empty()) {
    text = ToolHelp(*options.app);
  } else {
    const CLI::App* command = nullptr;
    for (const CLI::App* sub : options.app->get_subcommands([](const CLI::App*) { return true; }))
      if (sub->get_name() == options.command) command = sub;
    if (command == nullptr) throw UsageError(UnknownCommandMessage(*options.app, options.command));
    text = command->help(options.app->get_name());
  }
  std::fputs(text.c_str(), stdout);
  return kExitDone;
}

}  // namespace

void AddHelpCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<HelpOptions>();
  options->app = &app;
  CLI::App& command = AddCommand(
      app, chosen,
      {"help", "Print the usage and the commands, or a command's help (as COMMAND --help)",
       "A bare 'zandrik' prints the usage too, on stderr with exit status 2. Exit status 2\n"
       "for an unknown COMMAND."},
      options, RunHelp);
  // Read by HelpRequest before parsing, where CLI11 would take the word for the command to run.
  command.add_option("COMMAND", options->command, "the command whose help to print");
}

std::vector<std::string> HelpRequest(const CLI::App& app, std::vector<std::string> words) {
  std::size_t i = 1;
  while (i < words.size() && words[i].starts_with("-")) {
    const std::string name = words[i].substr(0, words[i].find('='));
    const CLI::Option* option = app.get_option_no_throw(name);
    i +=
        option != nullptr && option->get_type_size() != 0 && name.size() == words[i].size() ? 2 : 1;
  }
  // A word that names no command stays help's COMMAND, which RunHelp refuses with the nearest.
  if (i + 1 < words.size() && words[i] == "help" &&
      !app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == words[i + 1]; })
           .empty()) {
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, "--help");
  }
  return words;
}

std::string ToolHelp(const CLI::App& app) {
  // app.help() would print the help of the chosen command, which is this one.
  return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
}

}  // namespace zandrik::cli
