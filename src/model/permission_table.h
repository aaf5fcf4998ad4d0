// Names of the permission table and its columns. Every value in it is text; the row key is
// (PLUGINNAME, MENUID), PLUGINNAME holding the upper-cased plug-in name.
#pragma once

namespace zandrik {

inline constexpr char kPermissionTable[] = "FUN_PERMISSIONS";

// In the order in which a row is written.
inline constexpr char kColumnPluginId[] = "PLUGINID";
inline constexpr char kColumnPluginName[] = "PLUGINNAME";
inline constexpr char kColumnPluginDescription[] = "PLUGINDES";
inline constexpr char kColumnMenuId[] = "MENUID";
inline constexpr char kColumnMenuName[] = "MENUNAME";
inline constexpr char kColumnWorkflowId[] = "WORKFLOWID";

// Every column, in that order.
inline constexpr const char* kPermissionColumns[] = {kColumnPluginId,          kColumnPluginName,
                                                     kColumnPluginDescription, kColumnMenuId,
                                                     kColumnMenuName,          kColumnWorkflowId};

}  // namespace zandrik
