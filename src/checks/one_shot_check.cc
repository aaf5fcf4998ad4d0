#include "checks/one_shot_check.h"

#include <string>

#include "bindings/directory_calls.h"
#include "bindings/directory_open.h"
#include "bindings/table_handle.h"
#include "checks/row_lookup.h"
#include "config/data_source.h"
#include "model/cp936_text.h"
#include "model/decimal_value.h"
#include "model/group_fields.h"
#include "model/permission_table.h"
#include "model/row_filter.h"

namespace zandrik {

namespace {

// The workflow id of the function's row; false when the arguments or the table do not allow
// a lookup or there is no row. The table is closed before this returns.
bool ReadWorkflowId(const CString& dsn, AFX_LONG userId, const CString& upperPluginName,
                    const CString& menuId, CString& workflowId) {
  TableHandle table = TableHandle::Open(dsn, kPermissionTable);
  if (userId <= 0 || upperPluginName.IsEmpty() || menuId.IsEmpty() || dsn.IsEmpty() ||
      !table.IsOpen())
    return false;
  std::string filter;
  BuildRowFilter(filter, upperPluginName.GetString(), menuId.GetString());
  return LookUpWorkflowId(table, filter.c_str(), workflowId);
}

}  // namespace

int CheckOnce(AFX_LONG userId, CString pluginName, CString menuId) {
  CString dsn = ReadDataSourceName();
  if (PermissionsOff(dsn)) return 1;

  UpperCaseInPlace(pluginName);
  CString workflowId;
  if (!ReadWorkflowId(dsn, userId, pluginName, menuId, workflowId)) return 0;
  std::int32_t wanted = DecimalValue(workflowId.GetString());

  DirectoryHandle directory = OpenDirectory();
  for (const GroupInfo& group : ListUserGroups(directory.get(), userId)) {
    if (DecimalValue(ReadField(group.workflowId)) == wanted) return 1;
  }
  return 0;
}

}  // namespace zandrik
