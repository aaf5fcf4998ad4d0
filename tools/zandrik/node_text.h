// How a node of the function tree is shown by tree and groups, as a line and as JSON: its
// name, the PLUGIN MENU that 'zandrik check' takes for it (menu nodes), its key and its code.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "permission_rows.h"
#include "qirra/wk.h"

namespace zandrik::cli {

// The functions (PLUGIN MENU) that a node stands for: a menu node's, by its key; none for
// any other node.
const std::vector<FunctionName>& FunctionsOf(const GroupInfo& node, const FunctionNames& functions);

// "NAME  PLUGIN MENU  key KEY  code CODE"; the PLUGIN MENU only on a menu node with a row, and
// no key on a root node, whose key is empty. UTF-8.
std::string NodeLine(const GroupInfo& node, const FunctionNames& functions);

// {name, key, code, level, functions: [{plugin, menu}]}, functions empty but on a menu node
// with a row.
nlohmann::json NodeJson(const GroupInfo& node, const FunctionNames& functions);

}  // namespace zandrik::cli
