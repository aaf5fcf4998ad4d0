// What registration changes, seen from outside: the rows of FUN_PERMISSIONS and the groups of
// the directory before and after a run, and what differs between the two.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "catalogue_plan.h"
#include "qirra/data_failure.h"
#include "qirra/wk.h"

namespace zandrik::cli {

struct RegistrationSnapshot {
  // False when a read failed: the rows and nodes are then only those that could be read, and
  // `cause` says why (qirra/data_failure.h), as far as the data library noted it.
  bool complete = true;
  AfxDataFailure cause = AfxDataFailure::kNone;
  // (PLUGINNAME, MENUID) → the six columns in table order; the first row of a key counts.
  std::map<std::pair<std::string, std::string>, std::array<std::string, 6>> rows;
  // code → the group's record.
  std::map<std::string, GroupInfo> nodes;
};

// Reads every row of the permission table of `dsn` and every group of `directory`.
RegistrationSnapshot TakeSnapshot(const std::string& dsn, CGroupUserObj* directory);

// One added or changed row or node, for people (UTF-8), with the number it is sorted by: the
// row's function number, the node's key read as a number.
struct Change {
  std::int32_t number;
  std::string text;
};

struct SnapshotChanges {
  std::vector<Change> addedRows, changedRows, addedNodes, changedNodes;  // by number, then text
  std::size_t unchangedRows = 0;   // there before and after, the same
  std::size_t unchangedNodes = 0;  // likewise
};

SnapshotChanges Compare(const RegistrationSnapshot& before, const RegistrationSnapshot& after);

// What registering `plan` would change, from what is there now (`before`, and the directory
// for the nodes, looked up by key as the tree writer looks them up); nothing is written.
SnapshotChanges PlanChanges(const CataloguePlan& plan, const RegistrationSnapshot& before,
                            CGroupUserObj* directory);

// A row of the table whose entry the catalogue no longer has: registration keeps it.
struct StaleEntry {
  std::string plugin, menu, workflowId;  // UTF-8
  bool node;                             // a node has its WORKFLOWID as key
  PermissionRow row;                     // as stored (code page 936)
};
std::vector<StaleEntry> StaleEntries(const CataloguePlan& plan, const RegistrationSnapshot& rows,
                                     CGroupUserObj* directory);

}  // namespace zandrik::cli
