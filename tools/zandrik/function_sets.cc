/*
 * Turns a plug-in or a class into the list of nodes that a grant covers. A plug-in's functions
 * come from a scan of the permission rows, a class's from a walk of the function tree below its
 * node. Both paths end in NodesOf, which finds the node of each function and drops repeats.
 */
#include "function_sets.h"

#include <set>

#include "membership.h"
#include "model/cp936_text.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "node_text.h"
#include "permission_rows.h"
#include "stored_tree.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

// Depth first: a child's own functions come before those of its descendants. The functions of
// `node` itself are not added.
void AddMenuNodesBelow(const FunctionNode& node, const FunctionNames& functions,
                       std::vector<FunctionName>& out) {
  for (const FunctionNode& child : node.children) {
    const std::vector<FunctionName>& named = FunctionsOf(child.group, functions);
    out.insert(out.end(), named.begin(), named.end());
    AddMenuNodesBelow(child, functions, out);
  }
}

// The node of each function once, in order.
std::vector<GroupInfo> NodesOf(CGroupUserObj* directory, const std::string& dsn,
                               const std::vector<FunctionName>& functions) {
  std::vector<GroupInfo> nodes;
  std::set<std::string> codes;
  for (const FunctionName& function : functions) {
    GroupInfo node = RequireNode(directory, dsn, {function.plugin, function.menu});
    // Two functions can lead to the same node; the set of codes keeps the first and preserves the
    // order.
    if (codes.insert(std::string(ReadField(node.code))).second) nodes.push_back(node);
  }
  return nodes;
}

}  // namespace

std::vector<GroupInfo> PluginEntries(CGroupUserObj* directory, const std::string& dsn,
                                     const std::string& typedPlugin) {
  const std::string plugin = FromTerminal(typedPlugin, "PLUGIN");
  std::vector<FunctionName> functions;
  std::set<std::string> menus;
  ForEachPermissionRow(dsn, [&](const PermissionRow& row) {
    // The order of the two tests matters: insert runs only for rows of this plug-in. The other way
    // round, a menu ID seen under another plug-in would count as a repeat and be lost here.
    if (!EqualIgnoringCase(row[kPluginNameColumn], plugin) ||
        !menus.insert(row[kMenuIdColumn]).second)
      return;
    functions.push_back({ToTerminal(row[kPluginNameColumn]), ToTerminal(row[kMenuIdColumn])});
  });
  return NodesOf(directory, dsn, functions);
}

std::optional<ClassEntries> FindClassEntries(CGroupUserObj* directory, const std::string& dsn,
                                             const std::string& typedClass) {
  const std::string name = FromTerminal(typedClass, "CLASS");
  std::optional<FunctionNode> tree = ReadFunctionTree(directory);
  if (!tree) return std::nullopt;
  for (const FunctionNode& child : tree->children) {
    if (child.group.level != kClassLevel) continue;
    // The name matches in any ASCII case, the key only exactly. The first class that matches
    // either way is taken.
    if (!EqualIgnoringCase(ReadField(child.group.name), name) &&
        ReadField(child.group.workflowId) != name)
      continue;
    std::vector<FunctionName> functions;
    AddMenuNodesBelow(child, ReadFunctionNames(dsn), functions);
    return ClassEntries{child.group, NodesOf(directory, dsn, functions)};
  }
  return std::nullopt;
}

}  // namespace zandrik::cli
