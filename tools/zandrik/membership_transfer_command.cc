// zandrik export [FILE] and zandrik import FILE [--exact] [--skip-missing] [--dry-run] [--json]:
// the memberships as JSON lines (membership_file.h), by node key, so that they move between
// stores whose codes differ.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "admin_connection.h"
#include "change_record.h"
#include "cli_error.h"
#include "command.h"
#include "json_output.h"
#include "membership_file.h"
#include "membership_store.h"
#include "permission_rows.h"
#include "qirra/os.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// Writes the stored memberships as sorted text lines and turns such lines back into stored
// memberships. Export gathers all memberships, builds the part of a line that belongs to a node
// once, and writes the text in one piece. Import parses its whole input before it looks for the
// data source, then plans and writes inside one write transaction. The resulting ImportPlan feeds
// the database calls, the recorded summary, the JSON and the printed report, so they give the same
// counts. Missing keys without leave to skip them are reported first and thrown as an error
// afterwards.
struct ExportOptions {
  // Empty and - both mean stdout.
  std::string file;
};

// The flags combine freely: a dry run still reads and plans everything, and it does not lift the
// refusal over missing keys, which only skipMissing does.
struct ImportOptions {
  std::string file;
  bool exact = false;
  bool skipMissing = false;
  bool dryRun = false;
  bool json = false;
};

// The data source that the command works on, known and (SQLite) with its file there. Not
// checked whole (an SQLite file's integrity check reads all of it, which would cost more than
// the export): a missing table or a broken file fails the first read, with the way to doctor.
std::string RequireDataSource() { return *RequireSetup(SetupDepth::kDataSource).dsn; }

int RunExport(const ExportOptions& options) {
  const std::string dsn = RequireDataSource();
  const FunctionNames functions = ReadFunctionNames(dsn);
  AdminConnection connection = RequireAdminConnection(dsn);
  std::vector<HeldMembership> held = ReadMemberships(*connection, dsn);
  // Each node's part of the line once, and its rank by key, then name: lines are sorted by
  // user, then key; one line for a user's key (a key shared by two nodes is one function to
  // the checks and to import).
  struct Node {
    // start holds the line up to the user number. It is the same for every user of the node, so it
    // is built once and copied per line.
    std::string key, name, start;
    std::size_t rank = 0;
  };
  // A std::map keeps its elements in place, so the Node pointers taken below stay valid while
  // nodes lives.
  std::map<std::int64_t, Node> nodes;
  for (const HeldMembership& m : held) nodes.try_emplace(m.group, Node{m.key, m.name, {}, 0});
  std::vector<Node*> ranked;
  for (auto& [id, node] : nodes) ranked.push_back(&node);
  // Nodes equal in both key and name may land in either order. The output does not change, as
  // their starts are built from the same values.
  std::sort(ranked.begin(), ranked.end(), [](const Node* a, const Node* b) {
    return std::tie(a->key, a->name) < std::tie(b->key, b->name);
  });
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    Node& node = *ranked[i];
    node.rank = i;
    std::optional<std::string> function;
    // The lookup uses the key as stored (code page 936), which is how ReadFunctionNames keys its
    // map; its plugin and menu are UTF-8 already and are not converted again. Of several functions
    // with one key the first in table order is written.
    if (auto named = functions.find(node.key); named != functions.end() && !named->second.empty())
      function = named->second.front().plugin + " " + named->second.front().menu;
    node.start = MembershipLineStart(ToTerminal(node.key), function, ToTerminal(node.name));
  }
  std::vector<std::pair<std::int64_t, const Node*>> lines;
  lines.reserve(held.size());
  for (const HeldMembership& m : held) lines.push_back({m.user, &nodes.at(m.group)});
  // Comparing ranks replaces comparing key and name for each membership. User 7 in nodes of rank 4
  // and 2 and user 3 in one of rank 9 come out as (3, 9), (7, 2), (7, 4).
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->rank < b.second->rank;
  });
  std::string text;
  std::size_t written = 0;
  std::set<std::int64_t> users;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& [user, node] = lines[i];
    // Equal keys of one user are neighbours here, since rank follows the key first. If user 7 is
    // in two nodes with key 12, named A and B, only the line with A is written.
    if (i > 0 && lines[i - 1].first == user && lines[i - 1].second->key == node->key) continue;
    text += node->start;
    text += std::to_string(user);
    text += kMembershipLineEnd;
    ++written;
    users.insert(user);
  }
  // No summary is printed on this path: stdout carries the lines themselves, and import would read
  // an extra line as a membership.
  if (options.file.empty() || options.file == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitDone;
  }
  std::string path = os::PathFromTerminal(options.file, "FILE");
  std::string error;
  if (!qirra::os::ReplaceFile(path, text, error)) {
    throw SetupError("cannot write " + os::ShownPath(path) + ": " + OneLine(error) +
                     "; give a FILE in a folder that can be written");
  }
  // The count is of lines written, so it is below held.size() when a user holds a key through two
  // nodes.
  std::printf("exported %zu memberships of %zu users from data source %s to %s\n", written,
              users.size(), ShownName(dsn).c_str(), os::ShownPath(path).c_str());
  return kExitDone;
}

// toAdd and toRemove never share a pair: the first takes pairs that are not held, the second only
// held ones. The pointers in missing lead into the parsed lines, which must outlive the plan.
struct ImportPlan {
  std::vector<MembershipPair> toAdd, toRemove;
  std::size_t alreadyHeld = 0;
  std::vector<const MembershipLine*> missing;  // the first line of each key the target lacks
};

// Only reads. Say the target holds (5, 10) and (6, 10), and key A is group 10. A file with A for
// user 5, A for user 7 twice and an unknown key Z gives toAdd (7, 10), alreadyHeld 1 and missing
// Z; with exact, toRemove is (6, 10).
ImportPlan PlanImport(qirra::db::Connection& connection, const std::string& dsn,
                      const std::vector<MembershipLine>& lines, bool exact) {
  ImportPlan plan;
  const std::map<std::string, std::int64_t> groups = GroupsByKey(connection, dsn);
  std::set<MembershipPair> held;
  for (const HeldMembership& m : ReadMemberships(connection, dsn)) held.insert({m.user, m.group});
  std::set<MembershipPair> wanted;
  std::set<std::string> missingKeys;
  for (const MembershipLine& line : lines) {
    auto group = groups.find(line.key);
    if (group == groups.end()) {
      // The set lets a key in once, so a key used on many lines is reported with its first line
      // only.
      if (missingKeys.insert(line.key).second) plan.missing.push_back(&line);
      continue;
    }
    MembershipPair pair{line.user, group->second};
    if (!wanted.insert(pair).second) continue;  // the same membership twice
    if (held.count(pair))
      ++plan.alreadyHeld;
    else
      plan.toAdd.push_back(pair);
  }
  if (exact) {
    // When wanted is empty, every held membership ends up in toRemove.
    for (const MembershipPair& pair : held)
      if (!wanted.count(pair)) plan.toRemove.push_back(pair);
  }
  return plan;
}

// granted and revoked are the planned numbers, also in a dry run or a refusal; only imported tells
// whether they were written.
nlohmann::json ImportJson(const std::string& shown, const std::string& dsn,
                          const ImportOptions& options, std::size_t lines, const ImportPlan& plan,
                          bool imported) {
  nlohmann::json missing = nlohmann::json::array();
  for (const MembershipLine* line : plan.missing)
    missing.push_back({{"key", ToTerminal(line->key)}, {"line", line->line}});
  return {{"file", shown},
          {"data_source", ToTerminal(dsn)},
          {"dry_run", options.dryRun},
          {"exact", options.exact},
          {"imported", imported},
          {"lines", lines},
          {"granted", plan.toAdd.size()},
          {"already_held", plan.alreadyHeld},
          {"revoked", plan.toRemove.size()},
          {"missing_keys", std::move(missing)}};
}

// The revoked count appears whenever exact is set, even as 0, and missing keys only when there are
// some: "3 granted, 1 already held, 0 revoked, 1 key missing and skipped".
std::string ImportCounts(const ImportPlan& plan, bool exact) {
  std::string text = std::to_string(plan.toAdd.size()) + " granted, " +
                     std::to_string(plan.alreadyHeld) + " already held";
  if (exact) text += ", " + std::to_string(plan.toRemove.size()) + " revoked";
  if (!plan.missing.empty())
    text += ", " + std::to_string(plan.missing.size()) +
            (plan.missing.size() == 1 ? " key" : " keys") + " missing and skipped";
  return text;
}

int RunImport(const ImportOptions& options) {
  const std::string shown = options.file == "-" ? "stdin" : Printable(options.file);
  const std::string text = ReadWholeInput(options.file, "a file that 'zandrik export' wrote");
  // Parsing comes before any use of the data source, so a bad line ends the command with nothing
  // opened. lines must stay alive to the end, as plan.missing points into it.
  const std::vector<MembershipLine> lines = ParseMembershipLines(text, shown);
  const std::string dsn = RequireDataSource();
  AdminConnection connection = RequireAdminConnection(dsn);

  ImportPlan plan;
  bool refused = false;
  // Planning belongs inside the transaction, so that the memberships compared and the changes made
  // rest on one state of the store. plan and refused live outside it because the report below
  // needs them.
  InWriteTransaction(connection, dsn, "import the memberships", [&] {
    plan = PlanImport(*connection, dsn, lines, options.exact);
    refused = !plan.missing.empty() && !options.skipMissing;
    // A refusal and a dry run leave here, before the first write.
    if (refused || options.dryRun) return false;
    AddMemberships(*connection, dsn, plan.toAdd);
    for (const MembershipPair& pair : plan.toRemove) RemoveMembership(*connection, dsn, pair);
    // The summary goes through the same connection and transaction as the changes it describes.
    RecordSummary(*connection, dsn, "imported", shown + ": " + ImportCounts(plan, options.exact));
    return true;
  });
  const bool imported = !refused && !options.dryRun;
  if (options.json) {
    PrintJson(ImportJson(shown, dsn, options, lines.size(), plan, imported));
  } else {
    const char* how = imported ? "imported" : "would import";
    std::printf("%s %s into data source %s: %s\n", how, shown.c_str(), ShownName(dsn).c_str(),
                ImportCounts(plan, options.exact).c_str());
    for (const MembershipLine* line : plan.missing)
      std::printf("  missing key %s (line %zu)\n", ToTerminal(line->key).c_str(), line->line);
    if (options.dryRun && !refused) std::printf("dry run: nothing was written\n");
  }
  // The report has been printed by now, as JSON too, so a caller gets the full list of missing
  // keys as well as the error, which names just the first. The flush puts that report out before
  // the error is raised.
  if (refused) {
    std::fflush(stdout);
    const MembershipLine& first = *plan.missing.front();
    throw CliError(kExitRefused,
                   std::to_string(plan.missing.size()) + " key" +
                       (plan.missing.size() == 1 ? " of " : "s of ") + shown +
                       (plan.missing.size() == 1 ? " is" : " are") +
                       " not in the function tree of data source " + ShownName(dsn) +
                       " (the first: '" + ToTerminal(first.key) + "', line " +
                       std::to_string(first.line) +
                       "), so nothing was imported: run 'zandrik register' into it first, or " +
                       "give --skip-missing to import the rest");
  }
  return kExitDone;
}

}  // namespace

void AddTransferCommands(CLI::App& app, CommandAction& chosen) {
  // CLI11 stores the parsed values through references to these fields after this function has
  // returned, so the options live on the heap and the shared pointer is handed to AddCommand.
  auto exportOptions = std::make_shared<ExportOptions>();
  CLI::App& exportCommand = AddCommand(
      app, chosen,
      {"export", "Write every membership as a JSON line: user, key, PLUGIN MENU, node name",
       "Lines are {\"function\", \"key\", \"name\", \"user\"}, sorted by user and key, so two\n"
       "exports of the same memberships are the same bytes and diff cleanly. FILE is replaced\n"
       "whole (default: stdout). 'zandrik import' reads it back, by key, into any store:\n"
       "  zandrik export --dsn perm | zandrik import --dsn central -\n"
       "Exit status 3 when the setup does not work or FILE cannot be written."},
      exportOptions, RunExport);
  exportCommand.add_option("FILE", exportOptions->file, "the file to write (default: stdout)");

  auto importOptions = std::make_shared<ImportOptions>();
  CLI::App& importCommand = AddCommand(
      app, chosen,
      {"import", "Grant the memberships of a file that 'zandrik export' wrote, by node key",
       "Every line is checked first (a bad line: exit status 2 with its number); then all is\n"
       "written in one transaction, so a host sees all of it or none. A membership held already\n"
       "is counted, not written again. When the target lacks a key of the file, nothing is\n"
       "imported and the keys are listed (exit status 1) unless --skip-missing is given.\n"
       "--exact also revokes every membership of the target that the file does not hold.\n"
       "Each membership granted or revoked is in the record of changes ('zandrik log').\n"
       "Exit status 3 when the setup does not work."},
      importOptions, RunImport);
  // Unlike export's, this FILE is required, so stdin is read only when - is given.
  importCommand.add_option("FILE", importOptions->file, "the file to read, - for stdin")
      ->required();
  importCommand.add_flag("--exact", importOptions->exact,
                         "make the target's memberships equal the file's: revoke the others");
  importCommand.add_flag("--skip-missing", importOptions->skipMissing,
                         "import the lines whose key the target has and skip the others");
  importCommand.add_flag("--dry-run", importOptions->dryRun,
                         "say what would be granted and revoked, and write nothing");
  AddJsonFlag(importCommand, importOptions->json,
              "{file, data_source, dry_run, exact, imported, lines, granted, already_held, "
              "revoked, missing_keys: [{key, line}]}");
}

}  // namespace zandrik::cli
