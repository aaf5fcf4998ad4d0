/*
 * Reads the permission table through a TableHandle opened for each call, either row by row or for
 * a single function. ReadFunctionNames is built on the row walk and groups its rows by WORKFLOWID.
 */
#include "permission_rows.h"

#include "bindings/table_handle.h"
#include "checks/row_lookup.h"
#include "model/cp936_text.h"
#include "model/permission_table.h"
#include "model/row_filter.h"
#include "qirra/ado.h"
#include "terminal_text.h"

namespace zandrik::cli {

bool ForEachPermissionRow(const std::string& dsn,
                          const std::function<void(const PermissionRow&)>& each) {
  TableHandle table = TableHandle::Open(dsn.c_str(), kPermissionTable);
  if (!table.IsOpen() || !table.Select("")) return false;
  while (!table.IsEof()) {
    PermissionRow row;
    for (std::size_t i = 0; i < std::size(kPermissionColumns); ++i) {
      CString value;
      table.ReadField(kPermissionColumns[i], value);
      row[i] = std::string(value.View());
    }
    // each gets a reference to a row that is gone after this pass, so it must copy what it keeps.
    each(row);
    _AdoMoveNext(table.get());
  }
  return true;
}

std::optional<std::string> FindWorkflowId(const std::string& dsn, const std::string& plugin,
                                          const std::string& menu) {
  // Only the plugin is upper-cased; menu goes into the filter as typed.
  CString upper(plugin);
  UpperCaseInPlace(upper);
  TableHandle table = TableHandle::Open(dsn.c_str(), kPermissionTable);
  std::string filter;
  BuildRowFilter(filter, upper.View(), menu);
  CString workflowId;
  if (!table.IsOpen() || !LookUpWorkflowId(table, filter.c_str(), workflowId)) return std::nullopt;
  return std::string(workflowId.View());
}

FunctionNames ReadFunctionNames(const std::string& dsn) {
  FunctionNames names;
  ForEachPermissionRow(dsn, [&](const PermissionRow& row) {
    // The WORKFLOWID stays in code page 936 as the map key, while both names become UTF-8. Rows
    // that share a WORKFLOWID add to one vector.
    names[row[kWorkflowIdColumn]].push_back(
        {ToTerminal(row[kPluginNameColumn]), ToTerminal(row[kMenuIdColumn])});
  });
  return names;
}

}  // namespace zandrik::cli
