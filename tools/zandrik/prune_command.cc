// zandrik prune --app-dir DIR [--yes] [--json]: removes what the catalogue no longer has: the
// rows that register reports as stale (registration_snapshot.h), their menu nodes and the
// plug-in nodes left with no entry, and the memberships of those nodes, in one transaction.
// Without --yes it only lists them.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "admin_connection.h"
#include "catalogue_location.h"
#include "catalogue_plan.h"
#include "change_record.h"
#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "json_output.h"
#include "membership_store.h"
#include "model/function_tree.h"
#include "model/permission_table.h"
#include "registration_snapshot.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// Works out which rows, tree nodes and memberships the catalogue no longer accounts for, and
// deletes them when asked to. The plan is built as a chain: stale rows give the keys of menu
// nodes, the menu nodes that go decide which plug-in nodes follow, and the ids of the chosen nodes
// select the memberships. Listing and deleting share this planning inside the write transaction
// and part only at the yes flag, before the first delete. The finished plan then feeds the printed
// list or the JSON.
struct PruneOptions {
  std::string appDir;
  bool yes = false;
  bool json = false;
};

// The tree is read from code alone: a node lies below another when its code is longer and begins
// with the other's code.
struct StoredGroup {
  std::int64_t id = 0;
  std::string code, key, name;  // code page 936
  int level = 0;
};

// Filled from top to bottom, since each list is derived from the one before it.
struct PrunePlan {
  std::vector<StaleEntry> rows;
  std::vector<StoredGroup> nodes;  // deepest first
  std::vector<HeldMembership> memberships;
};

std::vector<StoredGroup> ReadGroups(qirra::db::Connection& connection, const std::string& dsn) {
  // The column order has to match the indices 0 to 4 below and the order of StoredGroup's fields;
  // workflow_id becomes key.
  qirra::db::Statement& select =
      RequireStatement(connection, "SELECT id, code, workflow_id, name, level FROM wk_groups",
                       "read the function tree");
  std::vector<StoredGroup> groups;
  qirra::db::Status status;
  while ((status = select.Step()) == qirra::db::Status::kRow) {
    groups.push_back({select.ColumnInt(0), std::string(select.ColumnText(1)),
                      std::string(select.ColumnText(2)), std::string(select.ColumnText(3)),
                      static_cast<int>(select.ColumnInt(4))});
  }
  // The statement is only borrowed by reference, so it is reset before either way out.
  select.Reset();
  // A list cut short must not be used: a node missing from it could not hold back the node above
  // it, which would then be deleted.
  if (status != qirra::db::Status::kDone) ThrowDataFailure(dsn, "read the function tree");
  return groups;
}

// Which nodes go with the stale rows: a menu node whose key no remaining row and no entry of
// the catalogue has, and a plug-in node that the catalogue has not and whose every node below
// goes; never a node with a node below it that stays, never a class node or the root.
std::vector<StoredGroup> NodesToPrune(const CataloguePlan& plan, const RegistrationSnapshot& rows,
                                      const std::vector<StaleEntry>& stale,
                                      std::vector<StoredGroup> groups) {
  // The level is part of the entry, so a key planned for a plug-in node does not protect a menu
  // node with the same key text.
  std::set<std::pair<int, std::string>> planned;  // (level, key)
  for (const PlannedNode& node : plan.nodes) planned.insert({node.level, node.key});
  // One key can be in both sets. If two rows have WORKFLOWID 120 and only one is stale, 120 is
  // stale and kept, and its menu node stays.
  std::set<std::string> staleKeys, keptKeys;
  for (const StaleEntry& entry : stale) staleKeys.insert(entry.row[kWorkflowIdColumn]);
  for (const auto& [key, row] : rows.rows)
    if (plan.rows.contains(key)) keptKeys.insert(row[kWorkflowIdColumn]);
  // Deepest first, so a plug-in node is judged once the nodes below it are.
  std::sort(groups.begin(), groups.end(), [](const StoredGroup& a, const StoredGroup& b) {
    // Code length stands for depth: 01, 0101 and 010102 are visited as 010102, 0101, 01. Equal
    // lengths go by code, which keeps the listing in a fixed order.
    return a.code.size() != b.code.size() ? a.code.size() > b.code.size() : a.code < b.code;
  });
  std::set<std::string> going;  // codes
  std::vector<StoredGroup> nodes;
  for (const StoredGroup& group : groups) {
    bool candidate = false;
    // Nodes of other levels match neither branch and stay. For a plug-in node this test is only
    // the first half; the nodes below it decide the rest.
    if (group.level == kMenuLevel)
      candidate = staleKeys.contains(group.key) && !keptKeys.contains(group.key) &&
                  !planned.contains({kMenuLevel, group.key});
    else if (group.level == kPluginLevel)
      candidate = !planned.contains({kPluginLevel, group.key});
    if (!candidate) continue;
    bool staysBelow = false;
    for (const StoredGroup& other : groups) {
      // Whatever lies below has a longer code and was judged earlier, so absence from going means
      // that it stays. With 0101 going and 0102 kept, plug-in node 01 stays. The size test keeps a
      // node from counting itself.
      if (other.code.size() > group.code.size() && other.code.starts_with(group.code) &&
          !going.contains(other.code))
        staysBelow = true;
    }
    // A plug-in node goes only with entries of its own that go (one left empty by hand stays).
    bool anyBelow = std::any_of(groups.begin(), groups.end(), [&](const StoredGroup& other) {
      // Going nodes count here too, so once staysBelow is false a true result means that
      // everything below goes.
      return other.code.size() > group.code.size() && other.code.starts_with(group.code);
    });
    if (staysBelow || (group.level == kPluginLevel && !anyBelow)) continue;
    // Recorded at once, because the shorter codes still to come are judged by it.
    going.insert(group.code);
    nodes.push_back(group);
  }
  return nodes;
}

nlohmann::json PlanJson(const std::string& catalogue, const std::string& dsn, const PrunePlan& plan,
                        bool deleted) {
  nlohmann::json rows = nlohmann::json::array(), nodes = nlohmann::json::array(),
                 memberships = nlohmann::json::array();
  // The fields of a stale row are put out as they are, while the group texts below are in code
  // page 936 and have to be converted.
  for (const StaleEntry& e : plan.rows)
    rows.push_back({{"plugin", e.plugin}, {"menu_text", e.menu}, {"workflow_id", e.workflowId}});
  for (const StoredGroup& g : plan.nodes) {
    nodes.push_back({{"name", ToTerminal(g.name)},
                     {"key", ToTerminal(g.key)},
                     {"code", ToTerminal(g.code)},
                     {"level", g.level}});
  }
  for (const HeldMembership& m : plan.memberships)
    memberships.push_back({{"user", m.user}, {"key", ToTerminal(m.key)}});
  return {{"catalogue", {{"path", catalogue}}},
          {"data_source", ToTerminal(dsn)},
          {"deleted", deleted},
          {"stale_rows", std::move(rows)},
          {"stale_nodes", std::move(nodes)},
          {"memberships", std::move(memberships)}};
}

// The lists are the same for a preview and a deletion; only the verb changes.
void PrintPlan(const PrunePlan& plan, bool deleted) {
  const char* verb = deleted ? "deleted" : "would delete";
  std::printf("%s %zu rows, %zu nodes, %zu memberships\n", verb, plan.rows.size(),
              plan.nodes.size(), plan.memberships.size());
  for (const StaleEntry& e : plan.rows)
    std::printf("  row %s %s (WORKFLOWID %s)\n", e.plugin.c_str(), e.menu.c_str(),
                e.workflowId.c_str());
  for (const StoredGroup& g : plan.nodes)
    std::printf("  node %s  key %s  code %s\n", ToTerminal(g.name).c_str(),
                ToTerminal(g.key).c_str(), ToTerminal(g.code).c_str());
  // The cast is there for %lld, as std::int64_t is plain long on some platforms.
  for (const HeldMembership& m : plan.memberships)
    std::printf("  membership of user %lld in key %s\n", static_cast<long long>(m.user),
                ToTerminal(m.key).c_str());
}

// Binds either texts or id, never both: with texts given, id is ignored. sql must have one
// placeholder per text, or a single one for the id.
void Delete(qirra::db::Connection& connection, const std::string& dsn, const std::string& sql,
            const std::vector<std::string>& texts, std::int64_t id) {
  qirra::db::Statement& statement =
      RequireStatement(connection, sql.c_str(), "delete what the catalogue no longer has");
  int index = 1;
  for (const std::string& text : texts) statement.BindText(index++, text);
  if (texts.empty()) statement.BindInt(index, id);
  qirra::db::Status status = statement.Step();
  statement.Reset();
  if (status != qirra::db::Status::kDone)
    ThrowDataFailure(dsn, "delete what the catalogue no longer has");
}

// Must run inside the caller's write transaction, as a failed delete throws with the earlier ones
// already made.
void DeletePlan(qirra::db::Connection& connection, const std::string& dsn, const PrunePlan& plan) {
  // Memberships refer to groups by id, so they go first; the other order would leave rows that
  // name a group already deleted. The second loop follows the plan's order, so a node goes after
  // those below it.
  for (const StoredGroup& g : plan.nodes)
    Delete(connection, dsn, "DELETE FROM wk_memberships WHERE group_id = ?", {}, g.id);
  for (const StoredGroup& g : plan.nodes)
    Delete(connection, dsn, "DELETE FROM wk_groups WHERE id = ?", {}, g.id);
  const std::string deleteRow = "DELETE FROM " + qirra::db::QuoteIdentifier(kPermissionTable) +
                                " WHERE " + qirra::db::QuoteIdentifier(kColumnPluginName) +
                                " = ? AND " + qirra::db::QuoteIdentifier(kColumnMenuId) + " = ?";
  // Binds the row's own stored texts, not the entry's display fields, as converted text need not
  // equal what the table holds. The final 0 is the unused id.
  for (const StaleEntry& e : plan.rows)
    Delete(connection, dsn, deleteRow, {e.row[kPluginNameColumn], e.row[kMenuIdColumn]}, 0);
}

int RunPrune(const PruneOptions& options) {
  SetupFindings findings = RequireSetup(SetupDepth::kComplete);
  // A reference into findings, which therefore has to stay in scope for the whole function.
  const std::string& dsn = *findings.dsn;
  const std::string catalogue = RequireAppDirCatalogue(AppDirFromTerminal(options.appDir));
  const CataloguePlan catalogueplan = PlanCatalogue(catalogue);
  if (catalogueplan.rows.empty()) {
    throw UsageError(os::ShownPath(catalogue) + " registers no entry, so every row would be " +
                     "stale: nothing was deleted; give --app-dir the application's directory");
  }
  Directory directory = RequireLibraryDirectory();
  const RegistrationSnapshot snapshot = TakeSnapshot(dsn, directory.get());
  // With a row missing from the snapshot, its key could be absent from keptKeys and a menu node
  // still in use would look free to go.
  if (!snapshot.complete) ThrowDataFailure(dsn, "read the rows and nodes");

  AdminConnection connection = RequireAdminConnection(dsn);
  PrunePlan plan;
  InWriteTransaction(connection, dsn, "delete what the catalogue no longer has", [&] {
    plan.rows = StaleEntries(catalogueplan, snapshot, directory.get());
    plan.nodes = NodesToPrune(catalogueplan, snapshot, plan.rows, ReadGroups(*connection, dsn));
    std::set<std::int64_t> ids;
    for (const StoredGroup& g : plan.nodes) ids.insert(g.id);
    // ReadMemberships returns a vector that belongs to this loop alone, so its entries can be
    // moved out.
    for (HeldMembership& m : ReadMemberships(*connection, dsn))
      if (ids.contains(m.group)) plan.memberships.push_back(std::move(m));
    // The memberships arrive in no particular order; sorting by user, then key, makes the listing
    // readable and steady.
    std::sort(plan.memberships.begin(), plan.memberships.end(),
              [](const HeldMembership& a, const HeldMembership& b) {
                return std::tie(a.user, a.key) < std::tie(b.user, b.key);
              });
    // A listing ends here with the plan filled in and nothing written.
    if (!options.yes) return false;
    DeletePlan(*connection, dsn, plan);
    RecordSummary(*connection, dsn, "pruned",
                  os::ShownPath(catalogue) + ": " + std::to_string(plan.rows.size()) + " rows, " +
                      std::to_string(plan.nodes.size()) + " nodes, " +
                      std::to_string(plan.memberships.size()) + " memberships deleted");
    return true;
  });
  if (options.json) {
    // Reached only when the transaction did not throw, so yes can stand for deleted.
    PrintJson(PlanJson(os::ShownPath(catalogue), dsn, plan, options.yes));
    return kExitDone;
  }
  PrintPlan(plan, options.yes);
  // Memberships need no test of their own: they are chosen by the ids of plan.nodes, so without
  // nodes there are none.
  if (!options.yes && !(plan.rows.empty() && plan.nodes.empty()))
    std::printf("nothing was deleted: run it again with --yes to delete these\n");
  return kExitDone;
}

}  // namespace

void AddPruneCommand(CLI::App& app, CommandAction& chosen) {
  // Shared ownership, because the option fields are filled in at parse time, after this function
  // has returned.
  auto options = std::make_shared<PruneOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"prune", "List, and with --yes delete, what the catalogue of DIR no longer has",
       "The rows of FUN_PERMISSIONS that 'zandrik register' reports as stale, their menu nodes\n"
       "and the plug-in nodes left with no entry, and every membership of those nodes. A node\n"
       "that a current entry still needs stays: a menu node whose key a remaining row or the\n"
       "catalogue has, a plug-in node with remaining entries, class nodes and the root.\n"
       "Without --yes nothing is deleted; with it, all is deleted in one transaction and\n"
       "recorded ('zandrik log'). Exit status 2 for a catalogue that registers no entry,\n"
       "3 when the catalogue or the setup does not work."},
      options, RunPrune);
  command
      .add_option(
          "--app-dir", options->appDir,
          "the application directory whose " + CatalogueName() + " says what stays (required)")
      ->required();
  command.add_flag("--yes", options->yes, "delete them; without it they are only listed");
  AddJsonFlag(
      command, options->json,
      "{catalogue: {path}, data_source, deleted, stale_rows: [{plugin, menu_text, "
      "workflow_id}], stale_nodes: [{name, key, code, level}], memberships: [{user, key}]}");
}

}  // namespace zandrik::cli
