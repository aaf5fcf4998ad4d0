// What grant and revoke share: the function tree node that a key names, and whether a user is
// a member of it.
#pragma once

#include <string>

#include "qirra/types.h"
#include "qirra/wk.h"

namespace zandrik::cli {

// The node whose key is `typedKey` (UTF-8, as typed). Throws a usage error (exit 2) for an
// empty key or one that code page 936 cannot hold, and a refusal (exit 1) when no node has
// the key.
GroupInfo RequireNodeByKey(CGroupUserObj* directory, const std::string& typedKey);

bool IsMember(CGroupUserObj* directory, AFX_LONG userId, const GroupInfo& node);

// "NAME (key K, code C)", for messages.
std::string Describe(const GroupInfo& node);

}  // namespace zandrik::cli
