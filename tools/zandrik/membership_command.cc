// zandrik grant USER (KEY | PLUGIN MENU) and zandrik revoke USER (KEY | PLUGIN MENU): one
// membership of a function tree node, added or removed.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "login_privileges.h"
#include "membership.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "permission_rows.h"
#include "qirra/data_failure.h"
#include "qirra/wk.h"
#include "stored_tree.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

struct MembershipOptions {
  std::string user;
  std::vector<std::string> node;  // KEY, or PLUGIN MENU
};

const char* LevelName(int level) {
  switch (level) {
    case kRootLevel:
      return "the root node";
    case kClassLevel:
      return "a class node";
    case kPluginLevel:
      return "a plug-in node";
    default:
      return "a node above the menu entries";
  }
}

// Membership of a node allows what its key allows, nothing below it: only a menu node's key
// is a function number.
// A menu entry as 'zandrik grant' takes it ("REPORT 7"): the first below `node` by code, else
// the tree's first; `below` says which. Empty when the tree names none that a check can name.
std::string ExampleEntry(CGroupUserObj* directory, const std::string& dsn, const GroupInfo& node,
                         bool& below) {
  const std::string code(ReadField(node.code));
  const FunctionNames functions = ReadFunctionNames(dsn);
  std::string first;
  for (const GroupInfo& group : ReadAllGroups(directory)) {
    if (group.level != kMenuLevel) continue;
    auto it = functions.find(std::string(ReadField(group.workflowId)));
    if (it == functions.end()) continue;
    for (const FunctionName& function : it->second) {
      if (!MenuIdProblem(function.menu).empty()) continue;
      std::string entry = function.plugin + " " + function.menu;
      below = std::string_view(ReadField(group.code)).starts_with(code);
      if (below) return entry;
      if (first.empty()) first = entry;
    }
  }
  below = false;
  return first;
}

void WarnUnlessMenuNode(CGroupUserObj* directory, const std::string& dsn, const GroupInfo& node,
                        AFX_LONG user) {
  if (node.level >= kMenuLevel) return;
  bool below = false;
  const std::string entry = ExampleEntry(directory, dsn, node, below);
  const std::string grant = "'zandrik grant " + std::to_string(user) + " " + entry + "'";
  const std::string what = entry.empty()
                               ? "no menu entry is registered yet ('zandrik register' makes them)"
                           : below ? "grant each entry, e.g. " + grant
                                   : "it has no menu entries below it; grant an entry, e.g. " +
                                         grant + " ('zandrik tree' lists them)";
  PrintMessage("note: " + NameOf(node) + " is " + LevelName(node.level) +
               ", not a menu node: its membership allows none of the menu entries below it " +
               "(membership is not inherited); " + what);
}

int RunGrant(const MembershipOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  GroupInfo node = RequireNode(directory.get(), dsn, options.node);

  if (IsMember(directory.get(), user, node)) {
    std::printf("user %d already holds %s\n", static_cast<int>(user), Describe(node).c_str());
  } else {
    std::string code(ReadField(node.code));
    AfxClearDataFailure();
    if (_wkAddUserToGroup(directory.get(), user, code.c_str()) == 0) {
      ThrowIfMembershipRefused(dsn);
      throw SetupError("the directory did not record the membership of user " +
                       std::to_string(user) + " in " + Describe(node) + ": run 'zandrik doctor'");
    }
    std::printf("granted: user %d holds %s\n", static_cast<int>(user), Describe(node).c_str());
  }
  std::fflush(stdout);
  WarnUnlessMenuNode(directory.get(), dsn, node, user);
  return kExitDone;
}

int RunRevoke(const MembershipOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  GroupInfo node = RequireNode(directory.get(), dsn, options.node);

  std::string code(ReadField(node.code));
  AfxClearDataFailure();
  if (_wkRemoveUserFromGroup(directory.get(), user, code.c_str()) != 0) {
    std::printf("revoked: user %d no longer holds %s\n", static_cast<int>(user),
                Describe(node).c_str());
    return kExitDone;
  }
  ThrowIfMembershipRefused(dsn);
  if (IsMember(directory.get(), user, node)) {
    throw SetupError("the directory did not remove user " + std::to_string(user) + " from " +
                     Describe(node) + ": run 'zandrik doctor'");
  }
  std::printf("user %d did not hold %s: nothing changed\n", static_cast<int>(user),
              Describe(node).c_str());
  return kExitDone;
}

void AddMembershipCommand(CLI::App& app, CommandAction& chosen, const CommandHelp& help,
                          int (*run)(const MembershipOptions&)) {
  auto options = std::make_shared<MembershipOptions>();
  CLI::App& command = AddCommand(app, chosen, help, options, run);
  AddUserArgument(command, options->user);
  command
      .add_option("NODE", options->node,
                  "KEY, the node's key as 'zandrik tree' shows it (a menu entry's key is its "
                  "function number), or PLUGIN MENU as 'zandrik check' takes them")
      ->required()
      ->expected(1, 2);
}

}  // namespace

void AddMembershipCommands(CLI::App& app, CommandAction& chosen) {
  AddMembershipCommand(
      app, chosen,
      {"grant", "Make a user a member of a function tree node: the function PLUGIN MENU, or KEY",
       "A PLUGIN MENU names the menu node of the row that 'zandrik check USER PLUGIN MENU'\n"
       "finds. Only a menu node's membership allows anything: a class or plug-in node's allows\n"
       "none of the entries below it (grant says so). Granting twice changes nothing.\n"
       "Exit status 2 for a bad user id or key, 1 when no node is found (nothing changes),\n"
       "3 when the setup does not work, its data source is of kind 3, or its login may not\n"
       "change memberships (a host's login: use the administrator's data source, --dsn)."},
      RunGrant);
  AddMembershipCommand(
      app, chosen,
      {"revoke", "End a user's membership of a function tree node: PLUGIN MENU, or KEY",
       "A user who is no member is left as is (exit status 0). Exit status 2 for a bad user id\n"
       "or key, 1 when no node is found, 3 when the setup does not work or its login may not\n"
       "change memberships."},
      RunRevoke);
}

}  // namespace zandrik::cli
