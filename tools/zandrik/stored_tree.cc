/*
 * Turns the directory's flat group lists into values the caller owns. Both list calls go through
 * Copy, and the tree is then nested in one pass by code prefix alone, without asking the directory
 * for parents. That pass relies on the list being sorted by code.
 */
#include "stored_tree.h"

#include <cstring>

#include "bindings/directory_calls.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

std::vector<GroupInfo> Copy(const GroupInfo* list, int count) {
  if (list == nullptr || count <= 0) return {};
  return std::vector<GroupInfo>(list, list + count);
}

// Strictly longer, so groups with equal codes become siblings, not parent and child.
bool IsBelow(const GroupInfo& child, const GroupInfo& parent) {
  std::string_view childCode = ReadField(child.code);
  std::string_view parentCode = ReadField(parent.code);
  return childCode.size() > parentCode.size() && childCode.starts_with(parentCode);
}

}  // namespace

std::optional<FunctionNode> ReadFunctionTree(CGroupUserObj* directory) {
  std::optional<GroupInfo> root = FindRootNode(directory);
  if (!root) return std::nullopt;
  GroupInfo* list = nullptr;
  std::string rootCode(ReadField(root->code));
  int count = _wkGetGroupsBelow(directory, rootCode.c_str(), &list);
  std::vector<GroupInfo> below = Copy(list, count);

  FunctionNode tree{*root, {}};
  // Ordered by code, a group comes right after its ancestors: the path of open nodes is a
  // stack, and each group hangs below the innermost one whose code begins its own.
  std::vector<FunctionNode*> path{&tree};
  // With root 00 and groups 0001, 000101, 0002, the last one pops 000101 and 0001 and hangs below
  // the root. The root is never popped.
  for (const GroupInfo& group : below) {
    while (path.size() > 1 && !IsBelow(group, path.back()->group)) path.pop_back();
    FunctionNode& parent = *path.back();
    parent.children.push_back(FunctionNode{group, {}});
    // This pointer survives later push_backs: parent.children grows again only after this child
    // has been popped from the path.
    path.push_back(&parent.children.back());
  }
  return tree;
}

std::vector<GroupInfo> ReadAllGroups(CGroupUserObj* directory) {
  GroupInfo* list = nullptr;
  int count = _wkGetGroupsBelow(directory, "", &list);
  return Copy(list, count);
}

std::optional<GroupInfo> FindNodeByKey(CGroupUserObj* directory, const std::string& key) {
  GroupInfo record;
  std::memset(&record, 0, sizeof record);
  WriteField(record.workflowId, key);
  // The search key gets its own buffer because record is also where the found group is written.
  char cutKey[sizeof record.workflowId];
  std::memcpy(cutKey, record.workflowId, sizeof cutKey);
  if (!FindGroupByWorkflowId(directory, cutKey, record)) return std::nullopt;
  return record;
}

std::string NameOf(const GroupInfo& group) { return ToTerminal(ReadField(group.name)); }
std::string KeyOf(const GroupInfo& group) { return ToTerminal(ReadField(group.workflowId)); }
std::string CodeOf(const GroupInfo& group) { return ToTerminal(ReadField(group.code)); }

}  // namespace zandrik::cli
