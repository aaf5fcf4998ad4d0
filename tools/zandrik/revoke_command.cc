// zandrik revoke USER KEY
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
#include "user_id.h"

namespace zandrik::cli {

namespace {

struct RevokeOptions {
  // Kept as typed until RunRevoke parses it, so a bad id is reported by the command itself and not
  // while the options are being read.
  std::string user;
  std::string key;
};

int RunRevoke(const RevokeOptions& options) {
  // Parsed before the directory is opened, so a mistyped id is refused without needing a working
  // setup.
  AFX_LONG user = ParseUserId(options.user);
  Directory directory = RequireLibraryDirectory();
  GroupInfo node = RequireNodeByKey(directory.get(), options.key);

  std::string code(ReadField(node.code));
  // A 0 does not tell a user who was no member from a removal that failed, so membership is asked
  // afterwards: still a member means the directory kept the entry and the command throws; no
  // member means there was nothing to end.
  if (_wkRemoveUserFromGroup(directory.get(), user, code.c_str()) == 0) {
    if (IsMember(directory.get(), user, node)) {
      throw SetupError("the directory did not remove user " + std::to_string(user) + " from " +
                       Describe(node) + ": run 'zandrik doctor'");
    }
    std::printf("user %d did not hold %s: nothing changed\n", static_cast<int>(user),
                Describe(node).c_str());
    // The same status as a real removal, so a script can revoke the same key twice without
    // failing.
    return kExitDone;
  }
  std::printf("revoked: user %d no longer holds %s\n", static_cast<int>(user),
              Describe(node).c_str());
  return kExitDone;
}

}  // namespace

void AddRevokeCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<RevokeOptions>();
  CLI::App* command =
      app.add_subcommand("revoke", "End a user's membership of the function tree node with a key");
  command->add_option("USER", options->user, "the user's id, a number from 1 to 2147483647")
      ->required();
  command->add_option("KEY", options->key, "the node's key, as 'zandrik tree' shows it")
      ->required();
  command->footer(
      "A user who is no member is left as is (exit status 0). Exit status 2 for a bad user id\n"
      "or key, 1 when no node has the key, 3 when the setup does not work.");
  // The lambdas hold the shared pointer by value because the option strings are filled after this
  // function has returned; parsing only stores the action, and whoever owns `chosen` runs it.
  command->callback([&chosen, options] { chosen = [options] { return RunRevoke(*options); }; });
}

}  // namespace zandrik::cli
