// zandrik explain USER PLUGIN MENU
//
// Follows the one-shot check step by step with the library's own rules (upper-casing, the row
// filter, the row lookup, the decimal value) and says what each step found; then asks the
// library itself, and says so loudly if the two verdicts ever differ.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bindings/directory_calls.h"
#include "bindings/table_handle.h"
#include "checks/row_lookup.h"
#include "cli_error.h"
#include "command.h"
#include "config/data_source.h"
#include "directory_access.h"
#include "function_tree.h"
#include "model/cp936_text.h"
#include "model/decimal_value.h"
#include "model/group_fields.h"
#include "model/permission_table.h"
#include "model/row_filter.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "user_id.h"
#include "zandrik.h"

namespace zandrik::cli {

namespace {

struct ExplainOptions {
  std::string user;
  std::string plugin;
  std::string menu;
};

void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Each step prints what it found; the result is the verdict that the steps give.
bool DeriveVerdict(AFX_LONG user, const std::string& dsn, CString plugin, const CString& menu) {
  if (PermissionsOff(dsn.c_str())) {
    Say("kind 3: permissions are not enforced, so every check is allowed");
    return true;
  }
  UpperCaseInPlace(plugin);
  if (plugin.IsEmpty() || menu.IsEmpty()) {
    Say(std::string("the ") + (plugin.IsEmpty() ? "plug-in name" : "menu ID") +
        " is empty: the check refuses it before looking for a row");
    return false;
  }
  TableHandle table = TableHandle::Open(dsn.c_str(), kPermissionTable);
  if (!table.IsOpen()) {
    Say(std::string("table ") + kPermissionTable + " does not open: every check is refused");
    return false;
  }
  std::string filter;
  BuildRowFilter(filter, plugin.GetString(), menu.GetString());
  Say(std::string("row of ") + kPermissionTable + " selected with: " + ToTerminal(filter));
  CString workflowId;
  bool found = LookUpWorkflowId(table, filter.c_str(), workflowId);
  table.Close();
  if (!found) {
    Say("no row: the function is not registered (run 'zandrik register', or check the "
        "plug-in name and the menu ID against 'zandrik tree')");
    return false;
  }
  std::int32_t wanted = DecimalValue(workflowId.View());
  Say("row found: WORKFLOWID '" + ToTerminal(workflowId.View()) + "', decimal value " +
      std::to_string(wanted));

  Directory directory = OpenLibraryDirectory();
  GroupList groups = ListUserGroups(directory.get(), user);
  Say("user " + std::to_string(user) + " is a member of " + std::to_string(groups.size()) +
      " function tree group" + (groups.size() == 1 ? "" : "s") + (groups.empty() ? "" : ":"));
  bool allowed = false;
  for (const GroupInfo& group : groups) {
    std::int32_t value = DecimalValue(ReadField(group.workflowId));
    bool matches = !allowed && value == wanted;
    Say("  " + NameOf(group) + "  key '" + KeyOf(group) + "'  value " + std::to_string(value) +
        (matches ? "  <- matches WORKFLOWID" : ""));
    allowed = allowed || matches;
  }
  if (!allowed) {
    Say("no group of the user has the value " + std::to_string(wanted));
    if (std::optional<GroupInfo> node =
            FindNodeByKey(directory.get(), std::string(workflowId.View()))) {
      Say("to allow it: zandrik grant " + std::to_string(user) + " " + KeyOf(*node) + "   (" +
          NameOf(*node) + ")");
    }
  }
  return allowed;
}

int RunExplain(const ExplainOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  std::string plugin = FromTerminal(options.plugin, "PLUGIN");
  std::string menu = FromTerminal(options.menu, "MENU");
  SetupFindings findings = RequireSetup(SetupDepth::kComplete);
  const std::string& dsn = *findings.dsn;

  Say("data source " + ShownName(dsn) + ", kind " + std::to_string(findings.kind) + ": " +
      KindMeaning(findings.kind));
  bool derived = DeriveVerdict(user, dsn, CString(plugin), CString(menu));
  bool library = _ZandrikFunIsExist(user, CString(plugin), CString(menu)) != 0;
  if (derived != library) {
    std::fflush(stdout);
    PrintMessage(std::string("MISMATCH: these steps say ") + (derived ? "allowed" : "refused") +
                 " but the library answers " + (library ? "allowed" : "refused") +
                 "; this is a fault (or the data changed meanwhile): run explain again and "
                 "report it if it stays");
    return kExitSetup;
  }
  Say(std::string("verdict: ") + (library ? "allowed" : "refused"));
  return library ? kExitDone : kExitRefused;
}

}  // namespace

void AddExplainCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<ExplainOptions>();
  CLI::App* command = app.add_subcommand(
      "explain", "Check like 'check', and say why: the data source, the row, the user's groups");
  command->add_option("USER", options->user, "the user's id, a number from 1 to 2147483647")
      ->required();
  command->add_option("PLUGIN", options->plugin, "the plug-in's name")->required();
  command->add_option("MENU", options->menu, "the menu entry's ID")->required();
  command->footer(
      "Exit status 0 allowed, 1 refused, 2 for a bad user id, 3 when the setup does not work\n"
      "or when its own verdict and the library's differ (it says so).");
  command->callback([&chosen, options] { chosen = [options] { return RunExplain(*options); }; });
}

}  // namespace zandrik::cli
