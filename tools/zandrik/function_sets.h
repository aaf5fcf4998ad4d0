// The menu entries registered now under a plug-in or a class, as the nodes that the checks read
// for them: what 'zandrik grant USER PLUGIN' and 'zandrik grant USER --class CLASS' grant.
// Membership is not inherited, so an entry registered later is in no set granted before it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qirra/wk.h"

namespace zandrik::cli {

// The node of each function (row) of the plug-in `typedPlugin` (UTF-8, in any ASCII case, as
// the checks take it), in the table's order, each found as 'zandrik grant USER PLUGIN MENU'
// finds it; empty when no row has that plug-in. Throws as RequireNode does when a row's
// function has no node.
std::vector<GroupInfo> PluginEntries(CGroupUserObj* directory, const std::string& dsn,
                                     const std::string& typedPlugin);

// The class node named `typedClass` (in any ASCII case) or keyed so, and the node of each
// function of the menu nodes below it, in the tree's order; nullopt when no class node matches.
struct ClassEntries {
  GroupInfo classNode;
  std::vector<GroupInfo> entries;
};
std::optional<ClassEntries> FindClassEntries(CGroupUserObj* directory, const std::string& dsn,
                                             const std::string& typedClass);

}  // namespace zandrik::cli
