// What grant and revoke share: the function tree node that the arguments name (a KEY, or a
// PLUGIN MENU as 'zandrik check' takes it), and whether a user is a member of it.
#pragma once

#include <string>
#include <vector>

#include "qirra/types.h"
#include "qirra/wk.h"

namespace zandrik::cli {

// The node that `words` (UTF-8, as typed: one KEY, or PLUGIN and MENU) name in the directory
// of the data source `dsn`. A PLUGIN MENU names the node whose key is the WORKFLOWID of the
// row that the checks select for it. Throws a usage error (exit 2) for an empty KEY or a word
// that code page 936 cannot hold, and a refusal (exit 1) when nothing is found; nothing is
// written.
GroupInfo RequireNode(CGroupUserObj* directory, const std::string& dsn,
                      const std::vector<std::string>& words);

bool IsMember(CGroupUserObj* directory, AFX_LONG userId, const GroupInfo& node);

// "NAME (key K, code C)", for messages.
std::string Describe(const GroupInfo& node);

}  // namespace zandrik::cli
