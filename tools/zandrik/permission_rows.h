// The rows of FUN_PERMISSIONS as the tool reads them whole (registration's summary, doctor's
// count, the PLUGIN MENU of each menu node), and the one row of a function as the checks find
// it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zandrik::cli {

// The six columns in table order (PLUGINID, PLUGINNAME, PLUGINDES, MENUID, MENUNAME,
// WORKFLOWID), code page 936.
using PermissionRow = std::array<std::string, 6>;
enum RowColumn : std::size_t {
  kPluginIdColumn,
  kPluginNameColumn,
  kPluginDescriptionColumn,
  kMenuIdColumn,
  kMenuNameColumn,
  kWorkflowIdColumn
};

// Calls `each` for every row of the permission table of `dsn`, in the table's order; false
// when the table did not open or its rows could not be selected.
bool ForEachPermissionRow(const std::string& dsn,
                          const std::function<void(const PermissionRow&)>& each);

// The WORKFLOWID of the row that the checks select for `plugin` (upper-cased here) and
// `menu` (code page 936, as typed); nullopt when there is none.
std::optional<std::string> FindWorkflowId(const std::string& dsn, const std::string& plugin,
                                          const std::string& menu);

// The PLUGIN and MENU (UTF-8) that 'zandrik check' takes for a row.
struct FunctionName {
  std::string plugin;
  std::string menu;
};
// The functions of every row, by WORKFLOWID text (code page 936): what a menu node with that
// key stands for (more than one where numbers overlap), in the table's order.
using FunctionNames = std::map<std::string, std::vector<FunctionName>>;
FunctionNames ReadFunctionNames(const std::string& dsn);

}  // namespace zandrik::cli
