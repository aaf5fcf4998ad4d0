// The function tree as the directory holds it: the root node "系统功能", found the way the
// library finds it, and every group below it, nested by code (a child's code begins with its
// parent's code).
//
// Records are copies: they stay valid after further calls on the handle.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/root_node.h"
#include "qirra/wk.h"

namespace zandrik::cli {

struct FunctionNode {
  GroupInfo group;
  std::vector<FunctionNode> children;  // ordered by code
};

// The root node with everything below it; nullopt when there is no root node.
std::optional<FunctionNode> ReadFunctionTree(CGroupUserObj* directory);

// Every group of the directory, ordered by code.
std::vector<GroupInfo> ReadAllGroups(CGroupUserObj* directory);

// The group whose key (workflowId) is `key` (code page 936, cut to the field as the library
// cuts keys), the first in creation order as the library finds nodes; nullopt when none.
std::optional<GroupInfo> FindNodeByKey(CGroupUserObj* directory, const std::string& key);

// Record fields as UTF-8 for the terminal.
std::string NameOf(const GroupInfo& group);
std::string KeyOf(const GroupInfo& group);
std::string CodeOf(const GroupInfo& group);

}  // namespace zandrik::cli
