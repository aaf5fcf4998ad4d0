#include "catalogue/row_write.h"

#include <string>

#include "bindings/table_handle.h"
#include "model/permission_table.h"
#include "model/row_filter.h"

namespace zandrik {

bool WritePermissionRow(const char* dsn, const PermissionRow& row) {
  TableHandle table = TableHandle::Open(dsn, kPermissionTable);
  if (!table.IsOpen()) return false;

  std::string filter;
  BuildRowFilter(filter, row.upperPluginName.View(), row.menuId.View());
  table.Select(filter.c_str());
  if (table.IsEof()) {
    table.AddNew();
  } else {
    table.Edit();
  }
  table.SetField(kColumnPluginId, row.pluginId);
  table.SetField(kColumnPluginName, row.upperPluginName);
  table.SetField(kColumnPluginDescription, row.pluginDescription);
  table.SetField(kColumnMenuId, row.menuId);
  table.SetField(kColumnMenuName, row.menuName);
  table.SetField(kColumnWorkflowId, row.workflowId);
  table.Write();
  return true;
}

}  // namespace zandrik
