/*
 * Turns what was typed into a node of the function tree and tells whether a user belongs to it.
 * RequireNode takes either a key or a plug-in and menu; the second form goes through the
 * function's row to a key, and both end in FindNodeByKey. A request that names no node throws, so
 * a caller that goes on has a node.
 */
#include "membership.h"

#include <algorithm>
#include <optional>

#include "cli_error.h"
#include "model/group_fields.h"
#include "permission_rows.h"
#include "stored_tree.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

GroupInfo RequireNodeByKey(CGroupUserObj* directory, const std::string& typedKey) {
  std::string key = FromTerminal(typedKey, "KEY");
  // An empty key is bad usage, unlike an unknown one, which is refused with status 1.
  if (key.empty()) {
    throw UsageError("KEY is empty: give the key of a function tree node as 'zandrik tree' " +
                     std::string("shows it, or PLUGIN MENU as 'zandrik check' takes them"));
  }
  std::optional<GroupInfo> node = FindNodeByKey(directory, key);
  if (!node) {
    throw CliError(kExitRefused, "no node of the function tree has the key '" +
                                     Printable(typedKey) + "', nothing changed: run 'zandrik " +
                                     "tree' for the keys, or 'zandrik register' first");
  }
  return *node;
}

GroupInfo RequireNodeOfFunction(CGroupUserObj* directory, const std::string& dsn,
                                const std::string& typedPlugin, const std::string& typedMenu) {
  std::string shown = "'";
  shown += Printable(typedPlugin);
  shown += ' ';
  shown += Printable(typedMenu);
  shown += '\'';
  std::optional<std::string> workflowId =
      FindWorkflowId(dsn, FromTerminal(typedPlugin, "PLUGIN"), FromTerminal(typedMenu, "MENU"));
  if (!workflowId) {
    throw CliError(kExitRefused, "no function " + shown + " is registered (no row of " +
                                     "FUN_PERMISSIONS), nothing changed: run 'zandrik tree' " +
                                     "for the functions, or 'zandrik register' first");
  }
  // The number comes from the table and is not typed text, so it is used as it is, without
  // FromTerminal.
  std::optional<GroupInfo> node = FindNodeByKey(directory, *workflowId);
  if (!node) {
    throw CliError(kExitRefused, "function " + shown + " has the number '" +
                                     ToTerminal(*workflowId) + "', but no node of the " +
                                     "function tree has that key, nothing changed: run " +
                                     "'zandrik register' to make it");
  }
  return *node;
}

}  // namespace

GroupInfo RequireNode(CGroupUserObj* directory, const std::string& dsn,
                      const std::vector<std::string>& words) {
  // Two words are PLUGIN MENU; otherwise the first word is the key, and an empty list makes at()
  // throw.
  if (words.size() == 2) return RequireNodeOfFunction(directory, dsn, words[0], words[1]);
  return RequireNodeByKey(directory, words.at(0));
}

bool IsMember(CGroupUserObj* directory, AFX_LONG userId, const GroupInfo& node) {
  std::string code(ReadField(node.code));
  AFX_LONG* users = nullptr;
  int count = _wkGetGroupUsers(directory, code.c_str(), &users);
  // No list, or a count of 0 or less, means no member, and the search below is not given a null
  // pointer.
  if (users == nullptr || count <= 0) return false;
  // Binary search depends on the user ids being in ascending order.
  return std::binary_search(users, users + count, userId);
}

std::string Describe(const GroupInfo& node) {
  return NameOf(node) + " (key " + KeyOf(node) + ", code " + CodeOf(node) + ")";
}

}  // namespace zandrik::cli
