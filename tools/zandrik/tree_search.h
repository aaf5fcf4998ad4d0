// zandrik tree --find PART: the nodes of the function tree whose name, key, plug-in or PLUGIN
// MENU holds PART (ASCII letters in any case; a plug-in node's plug-in names are those of its
// entries), each with the names of the nodes above it; for the command and for 'zandrik serve'.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "permission_rows.h"
#include "stored_tree.h"

namespace zandrik::cli {

struct TreeHit {
  std::vector<const GroupInfo*> path;  // from the root to its parent
  const GroupInfo* node;
};

// The texts that find `node`: its name and key, and the plug-in and PLUGIN MENU of its
// functions, each with ASCII letters in lower case.
std::vector<std::string> FoundBy(const FunctionNode& node, const FunctionNames& functions);
// `part` as it is looked for in those texts.
std::string FindPart(const std::string& part);
// Whether one of `texts` (FoundBy) holds `part` (FindPart).
bool HoldsPart(const std::vector<std::string>& texts, const std::string& part);

// The matches in tree order; they point into `tree`. `part` is UTF-8.
std::vector<TreeHit> FindInTree(const FunctionNode& tree, const FunctionNames& functions,
                                const std::string& part);

// {find, hits: [{ancestors: [NAME], group}]}.
nlohmann::json FoundJson(const std::string& part, const std::vector<TreeHit>& found,
                         const FunctionNames& functions);

}  // namespace zandrik::cli
