#include "catalogue/row_write.h"

#include <string>

#include "bindings/table_handle.h"
#include "model/permission_table.h"
#include "model/row_filter.h"

namespace zandrik {

RowWrite WritePermissionRow(const char* dsn, const PermissionRow& row) {
  TableHandle table = TableHandle::Open(dsn, kPermissionTable);
  if (!table.IsOpen()) return RowWrite::kTableNotOpen;

  std::string filter;
  BuildRowFilter(filter, row.upperPluginName.View(), row.menuId.View());
  if (!table.Select(filter.c_str())) return RowWrite::kFailed;
  bool started = table.IsEof() ? table.AddNew() : table.Edit();
  bool written = started && table.SetField(kColumnPluginId, row.pluginId) &&
                 table.SetField(kColumnPluginName, row.upperPluginName) &&
                 table.SetField(kColumnPluginDescription, row.pluginDescription) &&
                 table.SetField(kColumnMenuId, row.menuId) &&
                 table.SetField(kColumnMenuName, row.menuName) &&
                 table.SetField(kColumnWorkflowId, row.workflowId) && table.Write();
  return written ? RowWrite::kWritten : RowWrite::kFailed;
}

}  // namespace zandrik
