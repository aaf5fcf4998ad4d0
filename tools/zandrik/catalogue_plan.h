// What a catalogue asks registration to write, read by the library's own walk and rules
// without writing anything: how many menu entries the walk meets, the row of each registered
// entry, and the key and name of each node, for register's progress, summary and --dry-run.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "permission_rows.h"

namespace zandrik::cli {

struct PlannedNode {
  int level;         // kClassLevel, kPluginLevel or kMenuLevel
  std::string key;   // code page 936, as the node is looked up
  std::string name;  // code page 936, as the node is named
};

struct CataloguePlan {
  long entries = 0;  // every menu entry that the walk meets, registered or skipped
  // (PLUGINNAME, MENUID) → the row, in table order; the entry read last sets its values.
  std::map<std::pair<std::string, std::string>, PermissionRow> rows;
  std::vector<PlannedNode> nodes;  // in the order registration finds or makes them
};

// The plan of the catalogue at `path`, which must load (catalogue_location.h). The XML layer's
// _com_error passes through.
CataloguePlan PlanCatalogue(const std::string& path);

}  // namespace zandrik::cli
