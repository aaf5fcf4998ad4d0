/*
 * Reads the permission rows and directory groups into keyed maps and works out what differs
 * between two states. A run takes a snapshot before and after and hands both to Compare; a dry run
 * has only the first and lets PlanChanges predict the same kind of result from the catalogue's
 * plan. Both walk the newer side and look each key up in the older one, so something that has
 * vanished is not reported. StaleEntries goes the other way and finds stored rows that the plan
 * lacks. The code here only reads the data source and the directory.
 */
#include "registration_snapshot.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "model/cp936_text.h"
#include "model/decimal_value.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "permission_rows.h"
#include "stored_tree.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

// Columns 0 and 2 are left out of the text, though the comparison of rows takes all six into
// account.
std::string RowText(const std::array<std::string, 6>& row) {
  return ToTerminal(row[1]) + " " + ToTerminal(row[3]) + " (" + ToTerminal(row[4]) +
         ", WORKFLOWID " + ToTerminal(row[5]) + ")";
}

// An empty key is spelled out, since a blank between "key" and "code" would be easy to overlook.
std::string NodeText(const GroupInfo& group) {
  std::string key = KeyOf(group);
  return NameOf(group) + "  key " + (key.empty() ? "(empty)" : key) + "  code " + CodeOf(group);
}

// The fields that registration writes; the reserved bytes are the directory's own.
bool SameNode(const GroupInfo& a, const GroupInfo& b) {
  // The code is not compared: Compare finds both records under the same code, so it is equal
  // already.
  return ReadField(a.name) == ReadField(b.name) &&
         ReadField(a.workflowId) == ReadField(b.workflowId) &&
         ReadField(a.address) == ReadField(b.address) &&
         ReadField(a.extraText1) == ReadField(b.extraText1) &&
         ReadField(a.extraText2) == ReadField(b.extraText2) && a.level == b.level &&
         a.groupType == b.groupType;
}

std::int32_t RowNumber(const PermissionRow& row) { return DecimalValue(row[kWorkflowIdColumn]); }

// Orders by number first, so that 9 comes before 10, which plain text order would reverse. The
// text decides between equal numbers and keeps the output the same from run to run.
void Sort(std::vector<Change>& list) {
  std::sort(list.begin(), list.end(), [](const Change& a, const Change& b) {
    return a.number != b.number ? a.number < b.number : a.text < b.text;
  });
}

void Sort(SnapshotChanges& changes) {
  for (std::vector<Change>* list :
       {&changes.addedRows, &changes.changedRows, &changes.addedNodes, &changes.changedNodes})
    Sort(*list);
}

}  // namespace

RegistrationSnapshot TakeSnapshot(const std::string& dsn, CGroupUserObj* directory) {
  RegistrationSnapshot snapshot;
  // The data libraries answer "nothing" for a failed read as for an empty table; their note
  // of a failure tells the two apart.
  AfxClearDataFailure();
  // try_emplace does nothing when the key is there already, which is what makes the first row of a
  // duplicate key count.
  bool read = ForEachPermissionRow(dsn, [&](const PermissionRow& row) {
    snapshot.rows.try_emplace({row[kPluginNameColumn], row[kMenuIdColumn]}, row);
  });
  for (const GroupInfo& group : ReadAllGroups(directory))
    snapshot.nodes.try_emplace(std::string(ReadField(group.code)), group);
  // Asked after both reads, so that a failure noted in either of them is seen; the note was
  // cleared before the first for the same reason.
  snapshot.cause = AfxLastDataFailure();
  // Both tests are needed. The row reader can report failure with no cause noted, and then
  // `complete` is false while `cause` stays kNone; users of the snapshot have to allow for that
  // pair.
  snapshot.complete = read && snapshot.cause == AfxDataFailure::kNone;
  return snapshot;
}

SnapshotChanges Compare(const RegistrationSnapshot& before, const RegistrationSnapshot& after) {
  SnapshotChanges changes;
  for (const auto& [key, row] : after.rows) {
    auto old = before.rows.find(key);
    std::int32_t number = RowNumber(row);
    if (old == before.rows.end())
      changes.addedRows.push_back({number, RowText(row)});
    else if (old->second != row)
      changes.changedRows.push_back({number, RowText(old->second) + " -> " + RowText(row)});
    else
      ++changes.unchangedRows;
  }
  for (const auto& [code, node] : after.nodes) {
    // Nodes are matched by code and not by key, so a node with a known key under a new code counts
    // as added.
    auto old = before.nodes.find(code);
    std::int32_t number = DecimalValue(ReadField(node.workflowId));
    if (old == before.nodes.end())
      changes.addedNodes.push_back({number, NodeText(node)});
    else if (!SameNode(old->second, node))
      changes.changedNodes.push_back({number, NodeText(old->second) + " -> " + NodeText(node)});
    else
      ++changes.unchangedNodes;
  }
  Sort(changes);
  return changes;
}

// Planned nodes carry a key and a name but no code, so they are looked up in the live directory
// and not in before.nodes. The directory must therefore still be in the state that `before` shows.
SnapshotChanges PlanChanges(const CataloguePlan& plan, const RegistrationSnapshot& before,
                            CGroupUserObj* directory) {
  SnapshotChanges changes;
  for (const auto& [key, row] : plan.rows) {
    auto old = before.rows.find(key);
    if (old == before.rows.end())
      changes.addedRows.push_back({RowNumber(row), RowText(row)});
    else if (old->second != row)
      changes.changedRows.push_back({RowNumber(row), RowText(old->second) + " -> " + RowText(row)});
    else
      ++changes.unchangedRows;
  }
  // A missing root is a node to add as well. Number 0 places it ahead of the nodes with positive
  // numbers.
  if (!FindRootNode(directory)) changes.addedNodes.push_back({0, ToTerminal(kRootNodeName)});
  // A key met again names the same node, which takes the name met last.
  std::map<std::string, std::string> names;
  std::vector<std::string> keys;
  for (const PlannedNode& node : plan.nodes) {
    // Writing the key into a record's field and reading it back gives the key as the field can
    // hold it. Lookups and the test for repeats then use the stored form, so two long keys that
    // become equal in the field count as one node.
    GroupInfo record{};
    WriteField(record.workflowId, node.key);
    std::string cut(ReadField(record.workflowId));
    // insert_or_assign reports true only for a new key. If key 12 comes with name A and later with
    // B, it is listed once and ends with name B.
    if (names.insert_or_assign(cut, node.name).second) keys.push_back(cut);
  }
  for (const std::string& key : keys) {
    const std::string& name = names[key];
    std::int32_t number = DecimalValue(key);
    std::optional<GroupInfo> found = FindNodeByKey(directory, key);
    std::string shown = "  key " + (key.empty() ? std::string("(empty)") : ToTerminal(key));
    // Names that differ only in case count as unchanged: "Print" against "PRINT" is no change. The
    // name is the one field compared for a planned node.
    if (!found)
      changes.addedNodes.push_back({number, ToTerminal(name) + shown});
    else if (!EqualIgnoringCase(ReadField(found->name), name))
      changes.changedNodes.push_back({number, NodeText(*found) + " -> " + ToTerminal(name)});
    else
      ++changes.unchangedNodes;
  }
  Sort(changes);
  return changes;
}

// Give it the snapshot that matches the moment: a dry run passes the one from before, a real run
// the one from after.
std::vector<StaleEntry> StaleEntries(const CataloguePlan& plan, const RegistrationSnapshot& rows,
                                     CGroupUserObj* directory) {
  std::vector<std::pair<std::int32_t, StaleEntry>> stale;
  for (const auto& [key, row] : rows.rows) {
    if (plan.rows.contains(key)) continue;
    bool node = FindNodeByKey(directory, row[kWorkflowIdColumn]).has_value();
    stale.push_back({RowNumber(row),
                     {ToTerminal(row[kPluginNameColumn]), ToTerminal(row[kMenuIdColumn]),
                      ToTerminal(row[kWorkflowIdColumn]), node, row}});
  }
  // A stable sort keeps rows with equal numbers in the map's order, by plugin and then menu. The
  // number is needed only for this and is dropped below.
  std::stable_sort(stale.begin(), stale.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<StaleEntry> entries;
  for (auto& [number, entry] : stale) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace zandrik::cli
