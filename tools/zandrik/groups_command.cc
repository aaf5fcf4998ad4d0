// zandrik groups USER
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "bindings/directory_calls.h"
#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "function_tree.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

struct GroupsOptions {
  std::string user;
};

int RunGroups(const GroupsOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  Directory directory = RequireLibraryDirectory();
  GroupList groups = ListUserGroups(directory.get(), user);
  for (const GroupInfo& group : groups) {
    std::printf("%s  key %s  code %s\n", NameOf(group).c_str(), KeyOf(group).c_str(),
                CodeOf(group).c_str());
  }
  if (groups.empty()) {
    std::printf("user %d holds no function (is a member of no function tree group)\n",
                static_cast<int>(user));
  }
  return kExitDone;
}

}  // namespace

void AddGroupsCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<GroupsOptions>();
  CLI::App* command = app.add_subcommand(
      "groups", "List the function tree groups of a user: name, key and code, ordered by code");
  command->add_option("USER", options->user, "the user's id, a number from 1 to 2147483647")
      ->required();
  command->footer("Exit status 2 for a bad user id, 3 when the setup does not work.");
  command->callback([&chosen, options] { chosen = [options] { return RunGroups(*options); }; });
}

}  // namespace zandrik::cli
