// zandrik grant and zandrik revoke: memberships of function tree nodes, added or removed: one
// (USER KEY, USER PLUGIN MENU), every menu entry of a plug-in (USER PLUGIN) or of a class (USER
// --class CLASS), or the lines of a file (--file FILE); each command's changes in one
// transaction of the directory.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "change_file.h"
#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "function_sets.h"
#include "json_output.h"
#include "login_privileges.h"
#include "membership.h"
#include "membership_batch.h"
#include "membership_file.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "permission_rows.h"
#include "qirra/wk.h"
#include "stored_tree.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

struct MembershipOptions {
  bool grant = true;
  std::string user;
  std::vector<std::string> node;  // KEY, PLUGIN MENU, or PLUGIN
  std::string file;
  std::string className;
  bool dryRun = false;
  bool json = false;
};

// Only levels above kMenuLevel reach this switch, because WarnUnlessMenuNode returns first for the
// rest. The default therefore covers a level between the named ones and the menu entries.
const char* LevelName(int level) {
  switch (level) {
    case kRootLevel:
      return "the root node";
    case kClassLevel:
      return "a class node";
    case kPluginLevel:
      return "a plug-in node";
    default:
      return "a node above the menu entries";
  }
}

// Membership of a node allows what its key allows, nothing below it: only a menu node's key
// is a function number.
// A menu entry as 'zandrik grant' takes it ("REPORT 7"): the first below `node` by code, else
// the tree's first; `below` says which. Empty when the tree names none that a check can name.
std::string ExampleEntry(CGroupUserObj* directory, const std::string& dsn, const GroupInfo& node,
                         bool& below) {
  const std::string code(ReadField(node.code));
  const FunctionNames functions = ReadFunctionNames(dsn);
  std::string first;
  for (const GroupInfo& group : ReadAllGroups(directory)) {
    if (group.level != kMenuLevel) continue;
    auto it = functions.find(std::string(ReadField(group.workflowId)));
    if (it == functions.end()) continue;
    for (const FunctionName& function : it->second) {
      if (!MenuIdProblem(function.menu).empty()) continue;
      std::string entry = function.plugin + " " + function.menu;
      below = std::string_view(ReadField(group.code)).starts_with(code);
      if (below) return entry;
      if (first.empty()) first = entry;
    }
  }
  below = false;
  return first;
}

void WarnUnlessMenuNode(CGroupUserObj* directory, const std::string& dsn, const GroupInfo& node,
                        AFX_LONG user) {
  if (node.level >= kMenuLevel) return;
  bool below = false;
  const std::string entry = ExampleEntry(directory, dsn, node, below);
  const std::string grant = "'zandrik grant " + std::to_string(user) + " " + entry + "'";
  const std::string what =
      entry.empty() ? "no menu entry is registered yet ('zandrik register' makes them)"
      : below       ? "grant each entry, e.g. " + grant + ", or all of a plug-in's " +
                    "with 'zandrik grant " + std::to_string(user) + " PLUGIN'"
              : "it has no menu entries below it; grant an entry, e.g. " + grant +
                    " ('zandrik tree' lists them)";
  PrintMessage("note: " + NameOf(node) + " is " + LevelName(node.level) +
               ", not a menu node: its membership allows none of the menu entries below it " +
               "(membership is not inherited); " + what);
}

// What one change did, as a line.
std::string ChangeLine(const MembershipBatch& batch, std::size_t i, bool changed, bool dryRun) {
  const std::string user = "user " + std::to_string(batch.user(i));
  const std::string node = Describe(batch.node(i));
  if (batch.grant(i)) {
    if (!changed) return user + " already holds " + node;
    return dryRun ? "dry run, nothing written: " + user + " would hold " + node
                  : "granted: " + user + " holds " + node;
  }
  if (!changed) return user + " did not hold " + node + ": nothing changed";
  return dryRun ? "dry run, nothing written: " + user + " would no longer hold " + node
                : "revoked: " + user + " no longer holds " + node;
}

void PrintLine(const std::string& line) { std::printf("%s\n", line.c_str()); }

struct Outcome {
  MembershipBatch batch;
  std::vector<int> changed;
  std::string note;  // for a plug-in or a class: what the set is, and that it is today's
  nlohmann::json extra = nlohmann::json::object();
  bool eachLine = true;  // a line for each change, not only the summary
};

int Report(const Outcome& outcome, const MembershipOptions& options) {
  const MembershipBatch& batch = outcome.batch;
  if (options.json) {
    nlohmann::json json = SummaryJson(batch, outcome.changed, options.dryRun);
    json.update(outcome.extra);
    if (!outcome.note.empty()) json["note"] = outcome.note;
    PrintJson(json);
    return kExitDone;
  }
  if (outcome.eachLine) {
    for (std::size_t i = 0; i < batch.size(); ++i)
      PrintLine(ChangeLine(batch, i, outcome.changed[i] != 0, options.dryRun));
  }
  if (!outcome.eachLine || batch.size() != 1) {
    PrintLine(
        SummaryLine(Count(batch, outcome.changed), options.grant, !options.grant, options.dryRun));
  }
  if (!outcome.note.empty()) PrintLine("note: " + outcome.note);
  return kExitDone;
}

std::string SetNote(const MembershipOptions& options, const std::string& set, std::size_t count) {
  return std::string(options.grant ? "granted" : "revoked") + " the " + std::to_string(count) +
         " menu entries registered under " + set + " now; an entry registered later is not " +
         "part of this (membership is not inherited: a check reads the entry's own node only), " +
         "so run this again after 'zandrik register' adds one";
}

void AddAll(Outcome& outcome, AFX_LONG user, const std::vector<GroupInfo>& nodes, bool grant) {
  for (const GroupInfo& node : nodes) outcome.batch.Add(user, outcome.batch.AddNode(node), grant);
}

const char* Verb(const MembershipOptions& options) { return options.grant ? "grant" : "revoke"; }

// The form that the arguments name; throws a usage error for a mix of forms.
void CheckForm(const MembershipOptions& options) {
  const std::string help = std::string("run 'zandrik ") + Verb(options) + " --help'";
  if (!options.file.empty()) {
    if (!options.user.empty() || !options.className.empty()) {
      throw UsageError("--file takes the users and functions from its lines: give only " +
                       std::string("--file FILE (and --dry-run, --json), or ") + help);
    }
    return;
  }
  if (options.user.empty()) {
    throw UsageError("give USER and a function (USER PLUGIN MENU, USER KEY, USER PLUGIN or " +
                     std::string("USER --class CLASS), or --file FILE: ") + help);
  }
  if (!options.className.empty() && !options.node.empty()) {
    throw UsageError("--class CLASS names the functions itself: give USER --class CLASS " +
                     std::string("without PLUGIN, MENU or KEY, or ") + help);
  }
  if (options.className.empty() && options.node.empty()) {
    throw UsageError("give a function after USER: PLUGIN MENU, KEY, PLUGIN, or " +
                     std::string("--class CLASS; ") + help);
  }
}

int RunChange(const MembershipOptions& options) {
  CheckForm(options);
  std::optional<AFX_LONG> user;
  if (!options.user.empty()) user = ParseUserId(options.user);
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  Outcome outcome;

  if (!options.file.empty()) {
    AddChangeLines(directory.get(), dsn,
                   ReadWholeInput(options.file, "a file of changes, a line each"), options.grant,
                   &outcome.batch);
    outcome.eachLine = false;
  } else if (!options.className.empty()) {
    std::optional<ClassEntries> found = FindClassEntries(directory.get(), dsn, options.className);
    if (!found) {
      throw CliError(kExitRefused, "no class '" + Printable(options.className) + "' in the " +
                                       "function tree, nothing changed: run 'zandrik tree' for " +
                                       "the classes (the nodes right below 系统功能)");
    }
    AddAll(outcome, *user, found->entries, options.grant);
    outcome.note = SetNote(options, "class " + NameOf(found->classNode), found->entries.size());
    outcome.extra["class"] = NameOf(found->classNode);
  } else if (options.node.size() == 1 && !options.node[0].empty() &&
             !FindNodeByKey(directory.get(), FromTerminal(options.node[0], "KEY"))) {
    // One word that is no node's key: a plug-in, all of whose menu entries are meant.
    std::vector<GroupInfo> entries = PluginEntries(directory.get(), dsn, options.node[0]);
    if (entries.empty()) {
      const std::string word = Printable(options.node[0]);
      throw CliError(kExitRefused, "no node of the function tree has the key '" + word +
                                       "', and no plug-in '" + word + "' is registered, " +
                                       "nothing changed: run 'zandrik tree' for the keys and " +
                                       "plug-ins, or 'zandrik register' first");
    }
    AddAll(outcome, *user, entries, options.grant);
    outcome.note = SetNote(options, "plug-in " + Printable(options.node[0]), entries.size());
    outcome.extra["plugin"] = options.node[0];
  } else {
    GroupInfo node = RequireNode(directory.get(), dsn, options.node);
    outcome.batch.Add(*user, outcome.batch.AddNode(node), options.grant);
  }

  outcome.changed = outcome.batch.Apply(directory.get(), dsn, options.dryRun);
  int status = Report(outcome, options);
  std::fflush(stdout);
  if (options.grant && options.file.empty() && options.className.empty() &&
      outcome.batch.size() == 1 && outcome.note.empty())
    WarnUnlessMenuNode(directory.get(), dsn, outcome.batch.node(0), *user);
  return status;
}

void AddMembershipCommand(CLI::App& app, CommandAction& chosen, const CommandHelp& help,
                          bool grant) {
  auto options = std::make_shared<MembershipOptions>();
  options->grant = grant;
  CLI::App& command = AddCommand(app, chosen, help, options, RunChange);
  command.add_option("USER", options->user,
                     "the user's id, a number from 1 to 2147483647 (not with --file)");
  command
      .add_option("NODE", options->node,
                  "PLUGIN MENU as 'zandrik check' takes them; KEY, the node's key as "
                  "'zandrik tree' shows it (a menu entry's key is its function number); or "
                  "PLUGIN alone: each menu entry registered under the plug-in now")
      ->expected(1, 2);
  command.add_option("--class", options->className,
                     "each menu entry registered now under the class CLASS (its name or key as "
                     "'zandrik tree' shows it), instead of NODE");
  command.add_option("--file", options->file,
                     "the changes of FILE, - for stdin: a line each, USER PLUGIN MENU or USER "
                     "KEY; blank lines and lines beginning with # are skipped");
  command.add_flag("--dry-run", options->dryRun, "say what would change, and write nothing");
  AddJsonFlag(command, options->json,
              grant ? "{dry_run, granted, already_held, changes: [{user, name, key, code, grant, "
                      "applied}]}, and plugin or class and note for a whole plug-in or class"
                    : "{dry_run, revoked, not_held, changes: [{user, name, key, code, grant, "
                      "applied}]}, and plugin or class and note for a whole plug-in or class");
}

}  // namespace

void AddMembershipCommands(CLI::App& app, CommandAction& chosen) {
  AddMembershipCommand(
      app, chosen,
      {"grant",
       "Make users members of function tree nodes: PLUGIN MENU, KEY, a plug-in, a class, a file",
       "A PLUGIN MENU names the menu node of the row that 'zandrik check USER PLUGIN MENU'\n"
       "finds. Only a menu node's membership allows anything: a class or plug-in node's allows\n"
       "none of the entries below it (grant says so). One word is a KEY when a node has that\n"
       "key, else a PLUGIN: then, like --class CLASS, it grants the menu entries registered\n"
       "now, not those registered later (membership is not inherited). --file checks every\n"
       "line before it writes, and every form writes its changes in one transaction, so that\n"
       "hosts see all of them or none. Granting what is held changes nothing (counted).\n"
       "Exit status 2 for a bad user id, key or line (its number is given), 1 when no node,\n"
       "function, plug-in or class is found (nothing changes), 3 when the setup does not work\n"
       "or its data source is of kind 3."},
      true);
  AddMembershipCommand(
      app, chosen,
      {"revoke",
       "End users' memberships of function tree nodes: PLUGIN MENU, KEY, a plug-in, a class, "
       "a file",
       "Takes what grant takes, with the same checks, in one transaction. A user who is no\n"
       "member is left as is (counted as not held, exit status 0). Exit status 2 for a bad\n"
       "user id, key or line, 1 when no node, function, plug-in or class is found, 3 when the\n"
       "setup does not work."},
      false);
}

}  // namespace zandrik::cli
