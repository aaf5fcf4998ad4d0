#include "registration_snapshot.h"

#include <cstring>

#include "function_tree.h"
#include "model/group_fields.h"
#include "permission_rows.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

std::string RowText(const std::array<std::string, 6>& row) {
  return ToTerminal(row[1]) + " " + ToTerminal(row[3]) + " (" + ToTerminal(row[4]) +
         ", WORKFLOWID " + ToTerminal(row[5]) + ")";
}

std::string NodeText(const GroupInfo& group) {
  std::string key = KeyOf(group);
  return NameOf(group) + "  key " + (key.empty() ? "(empty)" : key) + "  code " + CodeOf(group);
}

// The fields that registration writes; the reserved bytes are the directory's own.
bool SameNode(const GroupInfo& a, const GroupInfo& b) {
  return ReadField(a.name) == ReadField(b.name) &&
         ReadField(a.workflowId) == ReadField(b.workflowId) &&
         ReadField(a.address) == ReadField(b.address) &&
         ReadField(a.extraText1) == ReadField(b.extraText1) &&
         ReadField(a.extraText2) == ReadField(b.extraText2) && a.level == b.level &&
         a.groupType == b.groupType;
}

}  // namespace

RegistrationSnapshot TakeSnapshot(const std::string& dsn, CGroupUserObj* directory) {
  RegistrationSnapshot snapshot;
  // The data libraries answer "nothing" for a failed read as for an empty table; their note
  // of a failure tells the two apart.
  AfxClearDataFailure();
  bool read = ForEachPermissionRow(dsn, [&](const PermissionRow& row) {
    snapshot.rows.try_emplace({row[kPluginNameColumn], row[kMenuIdColumn]}, row);
  });
  for (const GroupInfo& group : ReadAllGroups(directory))
    snapshot.nodes.try_emplace(std::string(ReadField(group.code)), group);
  snapshot.cause = AfxLastDataFailure();
  snapshot.complete = read && snapshot.cause == AfxDataFailure::kNone;
  return snapshot;
}

SnapshotChanges Compare(const RegistrationSnapshot& before, const RegistrationSnapshot& after) {
  SnapshotChanges changes;
  for (const auto& [key, row] : after.rows) {
    auto old = before.rows.find(key);
    if (old == before.rows.end())
      changes.addedRows.push_back(RowText(row));
    else if (old->second != row)
      changes.changedRows.push_back(RowText(old->second) + " -> " + RowText(row));
  }
  for (const auto& [code, node] : after.nodes) {
    auto old = before.nodes.find(code);
    if (old == before.nodes.end())
      changes.addedNodes.push_back(NodeText(node));
    else if (!SameNode(old->second, node))
      changes.changedNodes.push_back(NodeText(old->second) + " -> " + NodeText(node));
  }
  return changes;
}

}  // namespace zandrik::cli
