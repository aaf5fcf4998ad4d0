// zandrik grant USER KEY
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "membership.h"
#include "model/group_fields.h"
#include "qirra/wk.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

// The level of a menu entry's node; a node with a lower level, such as 3, gets the note that
// RunGrant prints after a grant.
constexpr int kMenuNodeLevel = 4;

struct GrantOptions {
  std::string user;
  std::string key;
};

int RunGrant(const GrantOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  Directory directory = RequireLibraryDirectory();
  GroupInfo node = RequireNodeByKey(directory.get(), options.key);

  // A repeated grant succeeds without a write: it prints that the user holds the node and returns
  // status 0, before the note on the node's level.
  if (IsMember(directory.get(), user, node)) {
    std::printf("user %d already holds %s\n", static_cast<int>(user), Describe(node).c_str());
    return kExitDone;
  }
  std::string code(ReadField(node.code));
  // The call reports failure by 0. Throwing here keeps the granted line below from being printed
  // for a membership that was not recorded.
  if (_wkAddUserToGroup(directory.get(), user, code.c_str()) == 0) {
    throw SetupError("the directory did not record the membership of user " + std::to_string(user) +
                     " in " + Describe(node) + ": run 'zandrik doctor'");
  }
  std::printf("granted: user %d holds %s\n", static_cast<int>(user), Describe(node).c_str());
  if (node.level < kMenuNodeLevel) {
    PrintMessage(
        "note: this is no menu entry's node, and its key is no function number, so it "
        "allows no menu entry by itself; grant the menu entries' keys");
  }
  return kExitDone;
}

}  // namespace

void AddGrantCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<GrantOptions>();
  CLI::App* command =
      app.add_subcommand("grant", "Make a user a member of the function tree node with a key");
  command->add_option("USER", options->user, "the user's id, a number from 1 to 2147483647")
      ->required();
  command
      ->add_option("KEY", options->key,
                   "the node's key, as 'zandrik tree' shows it (a menu entry's key is its "
                   "function number)")
      ->required();
  command->footer(
      "Exit status 2 for a bad user id or key, 1 when no node has the key (nothing changes),\n"
      "3 when the setup does not work or its data source is of kind 3.");
  // Parsing just stores the action; main runs it after --config-dir has been applied. The lambda
  // copies the shared options, which keeps them alive until then, and refers to chosen, which must
  // outlive the parse.
  command->callback([&chosen, options] { chosen = [options] { return RunGrant(*options); }; });
}

}  // namespace zandrik::cli
