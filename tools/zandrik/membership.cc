#include "membership.h"

#include <algorithm>
#include <optional>

#include "cli_error.h"
#include "function_tree.h"
#include "model/group_fields.h"
#include "terminal_text.h"

namespace zandrik::cli {

GroupInfo RequireNodeByKey(CGroupUserObj* directory, const std::string& typedKey) {
  std::string key = FromTerminal(typedKey, "KEY");
  if (key.empty()) {
    throw UsageError("KEY is empty: give the key of a function tree node as 'zandrik tree' " +
                     std::string("shows it (a menu entry's key is its function number)"));
  }
  std::optional<GroupInfo> node = FindNodeByKey(directory, key);
  if (!node) {
    throw CliError(kExitRefused, "no node of the function tree has the key '" +
                                     Printable(typedKey) + "', nothing changed: run 'zandrik " +
                                     "tree' for the keys, or 'zandrik register' first");
  }
  return *node;
}

bool IsMember(CGroupUserObj* directory, AFX_LONG userId, const GroupInfo& node) {
  std::string code(ReadField(node.code));
  AFX_LONG* users = nullptr;
  int count = _wkGetGroupUsers(directory, code.c_str(), &users);
  if (users == nullptr || count <= 0) return false;
  return std::binary_search(users, users + count, userId);
}

std::string Describe(const GroupInfo& node) {
  return NameOf(node) + " (key " + KeyOf(node) + ", code " + CodeOf(node) + ")";
}

}  // namespace zandrik::cli
