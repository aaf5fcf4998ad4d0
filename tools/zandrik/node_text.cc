/*
 * Renders one node of the function tree as a text line or as a JSON object. Both take the node's
 * functions from FunctionsOf, so the two forms name the same ones.
 */
#include "node_text.h"

#include "json_output.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "stored_tree.h"

namespace zandrik::cli {

const std::vector<FunctionName>& FunctionsOf(const GroupInfo& node,
                                             const FunctionNames& functions) {
  // Returned by reference, so it has to be static. The other result points into functions, which
  // must outlive it.
  static const std::vector<FunctionName> kNone;
  if (node.level != kMenuLevel) return kNone;
  auto it = functions.find(std::string(ReadField(node.workflowId)));
  return it == functions.end() ? kNone : it->second;
}

std::string NodeLine(const GroupInfo& node, const FunctionNames& functions) {
  std::string line = NameOf(node);
  std::string named;
  // Several functions are joined by commas, as in "A 1, B 2".
  for (const FunctionName& function : FunctionsOf(node, functions))
    named += (named.empty() ? "" : ", ") + function.plugin + " " + function.menu;
  if (!named.empty()) line += "  " + named;
  std::string key = KeyOf(node);
  // A root without a key shows no key part; any other node without one shows "key (empty)".
  if (node.level != kRootLevel || !key.empty()) line += "  key " + (key.empty() ? "(empty)" : key);
  return line + "  code " + CodeOf(node);
}

nlohmann::json NodeJson(const GroupInfo& node, const FunctionNames& functions) {
  nlohmann::json named = nlohmann::json::array();
  for (const FunctionName& function : FunctionsOf(node, functions))
    named.push_back(FunctionJson(function.plugin, function.menu));
  return {{"name", NameOf(node)},
          {"key", KeyOf(node)},
          {"code", CodeOf(node)},
          {"level", node.level},
          {"functions", std::move(named)}};
}

}  // namespace zandrik::cli
