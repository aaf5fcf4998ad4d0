// The function tree's root node, as the tree writer and the tool find it: the first top-level
// group of the function tree's type named exactly "系统功能" (kRootNodeName), byte for byte
// (a name read stops at its terminator, so "系统功能" followed by more bytes is another name).
#pragma once

#include <optional>

#include "qirra/wk.h"

namespace zandrik {

// A copy of the root node's record; nullopt when there is none (nothing registered yet) or
// the handle is null. The handle's last list is replaced by the top level.
std::optional<GroupInfo> FindRootNode(CGroupUserObj* directory);

}  // namespace zandrik
