#include "catalogue/root_node.h"

#include "bindings/directory_calls.h"
#include "model/function_tree.h"
#include "model/group_fields.h"

namespace zandrik {

std::optional<GroupInfo> FindRootNode(CGroupUserObj* directory) {
  for (const GroupInfo& group : ListTopLevelGroups(directory)) {
    if (ReadField(group.name) == kRootNodeName) return group;
  }
  return std::nullopt;
}

}  // namespace zandrik
