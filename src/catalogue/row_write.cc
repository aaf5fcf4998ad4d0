#include "catalogue/row_write.h"

#include <string>

#include "bindings/table_handle.h"
#include "model/permission_table.h"
#include "model/row_filter.h"

namespace zandrik {

namespace {

bool SetAllFields(TableHandle& table, const PermissionRow& row) {
  return table.SetField(kColumnPluginId, row.pluginId) &&
         table.SetField(kColumnPluginName, row.upperPluginName) &&
         table.SetField(kColumnPluginDescription, row.pluginDescription) &&
         table.SetField(kColumnMenuId, row.menuId) &&
         table.SetField(kColumnMenuName, row.menuName) &&
         table.SetField(kColumnWorkflowId, row.workflowId);
}

}  // namespace

RowWrite WritePermissionRow(const char* dsn, const PermissionRow& row) {
  TableHandle table = TableHandle::Open(dsn, kPermissionTable);
  if (!table.IsOpen()) return RowWrite::kTableNotOpen;

  std::string filter;
  BuildRowFilter(filter, row.upperPluginName.View(), row.menuId.View());
  if (!table.Select(filter.c_str())) return RowWrite::kFailed;
  const bool added = table.IsEof();
  bool started = added ? table.AddNew() : table.Edit();
  if (started && SetAllFields(table, row) && table.Write()) return RowWrite::kWritten;
  // Another writer may have added the row of this key since it was selected (the table holds
  // one row a key): that row is rewritten instead. Any other failure fails again here.
  if (added && table.Select(filter.c_str()) && !table.IsEof() && table.Edit() &&
      SetAllFields(table, row) && table.Write())
    return RowWrite::kWritten;
  return RowWrite::kFailed;
}

}  // namespace zandrik
