// What registration changes, seen from outside: the rows of FUN_PERMISSIONS and the groups of
// the directory before and after a run, and what differs between the two.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

struct SnapshotChanges {
  std::vector<std::string> addedRows, changedRows, addedNodes, changedNodes;  // for people
};

SnapshotChanges Compare(const RegistrationSnapshot& before, const RegistrationSnapshot& after);

}  // namespace zandrik::cli
