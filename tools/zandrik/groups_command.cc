// zandrik groups USER [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bindings/directory_calls.h"
#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "json_output.h"
#include "node_text.h"
#include "operation_json.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

struct GroupsOptions {
  std::string user;
  bool json = false;
};

// Both forms read everything, then call RequireSoundReads, then print. Keep that order: when it
// throws, no part of a list has reached stdout.
int RunGroups(const GroupsOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn, SetupDepth::kReading);
  if (options.json) {
    nlohmann::json answer = GroupsJson(directory.get(), dsn, user);
    RequireSoundReads();
    PrintJson(answer);
    return kExitDone;
  }
  // Read once for the whole list, so that each NodeLine call can look up its functions without
  // going back to the table.
  const FunctionNames functions = ReadFunctionNames(dsn);
  GroupList groups = ListUserGroups(directory.get(), user);
  RequireSoundReads();
  for (const GroupInfo& group : groups) std::printf("%s\n", NodeLine(group, functions).c_str());
  // A user without groups is a valid answer: a sentence says so and the exit status is still
  // kExitDone.
  if (groups.empty()) {
    std::printf("user %d holds no function (is a member of no function tree group)\n",
                static_cast<int>(user));
  }
  return kExitDone;
}

}  // namespace

// Does not call RequireSoundReads itself; RunGroups does so after it returns and before it prints.
nlohmann::json GroupsJson(CGroupUserObj* directory, const std::string& dsn, AFX_LONG user) {
  const FunctionNames functions = ReadFunctionNames(dsn);
  // Made an array from the start, so that a user without groups gives [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (const GroupInfo& group : ListUserGroups(directory, user))
    list.push_back(NodeJson(group, functions));
  return {{"user", user}, {"groups", std::move(list)}};
}

void AddGroupsCommand(CLI::App& app, CommandAction& chosen) {
  // Shared so that the fields outlive this function: parsing fills them later, and RunGroups reads
  // them after that.
  auto options = std::make_shared<GroupsOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"groups",
       "List the function tree groups of a user: name, PLUGIN MENU, key and code, by code",
       "A menu node shows the PLUGIN MENU that 'zandrik check' takes for it. Exit status 2 for\n"
       "a bad user id, 3 when the setup does not work."},
      options, RunGroups);
  AddUserArgument(command, options->user);
  AddJsonFlag(command, options->json,
              "{user, groups: [{name, key, code, level, functions: [{plugin, menu, menu_text}]}]}");
}

}  // namespace zandrik::cli
