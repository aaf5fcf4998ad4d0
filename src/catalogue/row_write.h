// Writing a menu entry's row of the permission table: the row of (PLUGINNAME, MENUID) is
// selected with the row filter in text form and rewritten when there is one, else added.
#pragma once

#include "qirra/cstring.h"

namespace zandrik {

// The six values of a row, in the order in which they are written.
struct PermissionRow {
  const CString& pluginId;
  const CString& upperPluginName;
  const CString& pluginDescription;
  const CString& menuId;
  const CString& menuName;
  const CString& workflowId;
};

enum class RowWrite {
  kWritten,
  kTableNotOpen,  // the table did not open: nothing was selected or written
  kFailed,        // the selection, a field or the write failed: the row is not as asked
};

// Opens the permission table of `dsn`, selects the row's key, starts a new row (none
// selected) or an edit of the first selected one, sets all six columns, writes the row and
// closes the table, which is closed on every path. A failed selection is not taken for "no
// row" (that would add a second row of the key): the row is not written then. A new row
// whose write fails because another writer added the key's row meanwhile rewrites that row.
RowWrite WritePermissionRow(const char* dsn, const PermissionRow& row);

}  // namespace zandrik
