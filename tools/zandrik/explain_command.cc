// zandrik explain USER PLUGIN MENU [--json]
//
// Runs the library's one-shot check with an observer of its steps, so that what it prints is
// what the check did: the data source, the row filter, the row, each group compared and the
// match. The verdict is the check's own.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "checks/one_shot_check.h"
#include "cli_error.h"
#include "command.h"
#include "config/data_source.h"
#include "directory_access.h"
#include "json_output.h"
#include "model/group_fields.h"
#include "model/permission_table.h"
#include "operation_json.h"
#include "qirra/file_watch.h"
#include "setup_check.h"
#include "stored_tree.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

// The words as typed. Nothing here is converted or checked until Explain parses them.
struct ExplainOptions {
  std::string user;
  std::string plugin;
  std::string menu;
  bool json = false;
};

using Refusal = CheckObserver::Refusal;

// For each refusal, in the order of the enumeration: its name in JSON and its line.
struct RefusalWords {
  // `name` goes into the JSON step as its reason, `text` is the line printed for people.
  const char* name;
  const char* text;
};
constexpr RefusalWords kRefusals[] = {
    {"user_id", "the user id is not above 0: the check refuses it before looking for a row"},
    {"plugin_name", "the plug-in name is empty: the check refuses it before looking for a row"},
    {"menu_id", "the menu ID is empty: the check refuses it before looking for a row"},
    {"data_source_name", "the data-source name is empty: every check is refused"},
    {"table_not_open", "table FUN_PERMISSIONS does not open: every check is refused"},
    {"no_row",
     "no row: the function is not registered (run 'zandrik register', or check the plug-in "
     "name and the menu ID against 'zandrik tree')"},
};
// WordsFor indexes the table with the enumerator's value, so kNoRow has to stay the last one, here
// with value 5 for six entries. The assertion compares counts alone; the order of the entries has
// to be kept by hand.
static_assert(std::size(kRefusals) == static_cast<std::size_t>(Refusal::kNoRow) + 1);

const RefusalWords& WordsFor(Refusal why) { return kRefusals[static_cast<std::size_t>(why)]; }

// Records each step of the check as a line for people and as an entry of the JSON steps.
class Explanation : public CheckObserver {
 public:
  // The id is kept for the lines about the user's groups and for the grant command that Finish
  // builds.
  explicit Explanation(AFX_LONG user) : user_(user) {}

  void PermissionsOff() override {
    Step("kind 3: permissions are not enforced, so every check is allowed",
         {{"step", "permissions_off"}});
  }
  void Refused(Refusal why) override {
    Step(WordsFor(why).text, {{"step", "refused"}, {"reason", WordsFor(why).name}});
  }
  void RowFilter(std::string_view filter) override {
    Step(std::string("row of ") + kPermissionTable + " selected with: " + ToTerminal(filter),
         {{"step", "row_filter"}, {"filter", ToTerminal(filter)}});
  }
  // Keeps the key and the value for Finish, which runs after the check has returned. The key is
  // copied into a string because a view does not own its text. Setting wanted_ also records that a
  // row was found at all.
  void Row(std::string_view workflowId, std::int32_t wanted) override {
    workflowId_ = std::string(workflowId);
    wanted_ = wanted;
    Step("row found: WORKFLOWID '" + ToTerminal(workflowId) + "', decimal value " +
             std::to_string(wanted),
         {{"step", "row"}, {"workflow_id", ToTerminal(workflowId)}, {"value", wanted}});
  }
  // The count is kept so that Finish can tell how many groups the scan never reached. The line
  // ends in a colon only when there are groups to list below it.
  void Groups(GroupList groups) override {
    groups_ = groups.size();
    Step("user " + std::to_string(user_) + " is a member of " + std::to_string(groups.size()) +
             " function tree group" + (groups.size() == 1 ? "" : "s") + (groups.empty() ? "" : ":"),
         {{"step", "groups"}, {"count", groups.size()}});
  }
  // Counts each comparison and remembers whether one has matched; a later group that does not
  // match leaves matched_ true.
  void Compared(const GroupInfo& group, std::int32_t value, bool matches) override {
    ++compared_;
    matched_ = matched_ || matches;
    Step("  " + NameOf(group) + "  key '" + KeyOf(group) + "'  value " + std::to_string(value) +
             (matches ? "  <- matches WORKFLOWID" : ""),
         {{"step", "compared"},
          {"name", NameOf(group)},
          {"key", KeyOf(group)},
          {"code", CodeOf(group)},
          {"level", group.level},
          {"value", value},
          {"matches", matches}});
  }

  // After the check: what the scan left out, and what would allow a refusal.
  void Finish(bool allowed, const std::string& plugin, const std::string& menu) {
    // With 5 groups and a match on the second, compared_ is 2 and the line says that 3 more groups
    // were not compared. The test also keeps the unsigned subtraction from going below zero.
    if (matched_ && compared_ < groups_) {
      std::size_t rest = groups_ - compared_;
      Step("  (" + std::to_string(rest) + " more group" + (rest == 1 ? "" : "s") +
               " not compared: the check stops at the first match)",
           {{"step", "not_compared"}, {"count", rest}});
    }
    // Without wanted_ no row was reported, so there is no value to name and no node that a grant
    // could use.
    if (allowed || !wanted_) return;
    Step("no group of the user has the value " + std::to_string(*wanted_),
         {{"step", "no_match"}, {"value", *wanted_}});
    // Reached only for a refusal whose row was found. The directory is opened here because the
    // observer is given none by the check.
    Directory directory = OpenLibraryDirectory();
    std::optional<GroupInfo> node = FindNodeByKey(directory.get(), workflowId_);
    // With no node for the row's WORKFLOWID no grant is suggested, and to_allow stays null in the
    // JSON. The no_match step has been recorded by then.
    if (!node) return;
    std::string command = "zandrik grant " + std::to_string(user_) + " " + plugin + " " + menu;
    // Added to the text directly and not through Step, since the JSON carries the suggestion in
    // to_allow, outside the steps.
    lines_ += "to allow it: " + command + "   (" + NameOf(*node) + ")\n";
    toAllow_ = {{"command", command}, {"name", NameOf(*node)}, {"key", KeyOf(*node)}};
  }

  const std::string& text() const { return lines_; }
  const nlohmann::json& steps() const { return steps_; }
  const nlohmann::json& toAllow() const { return toAllow_; }

 private:
  // Adds to both forms in one call, which keeps the printed lines and the JSON steps in the same
  // order.
  void Step(const std::string& line, nlohmann::json step) {
    lines_ += line + "\n";
    steps_.push_back(std::move(step));
  }

  AFX_LONG user_;
  std::string lines_;
  nlohmann::json steps_ = nlohmann::json::array();
  nlohmann::json toAllow_;  // null unless a grant would allow the refusal
  std::string workflowId_;
  // Empty until Row is called, which tells "no row" apart from a row whose value is 0.
  std::optional<std::int32_t> wanted_;
  std::size_t groups_ = 0;
  std::size_t compared_ = 0;
  bool matched_ = false;
};

// The check, observed: its explanation (text and steps) and the --json document.
struct Explained {
  std::string text;
  nlohmann::json json;
  bool allowed = false;
};

// The arguments are parsed before the setup is inspected, so a user id or menu ID that cannot be
// taken is reported even where the setup does not work either.
Explained Explain(const std::string& typedUser, const std::string& typedPlugin,
                  const std::string& typedMenu) {
  AFX_LONG user = ParseUserId(typedUser);
  std::string plugin = FromTerminal(typedPlugin, "PLUGIN");
  std::int32_t menuId = ParseMenuId(typedMenu);
  const std::string& menu = typedMenu;  // canonical ASCII digits, the check's text as typed
  SetupFindings findings = RequireSetup(SetupDepth::kComplete);
  // A reference into findings, which therefore has to live until the result is built.
  const std::string& dsn = *findings.dsn;

  Explanation explanation(user);
  Explained result;
  {
    qirra::FileWatchScope call;  // one look at the files, as the library's entry point takes
    // The check gets the plug-in name as FromTerminal converted it, while the JSON below shows it
    // as typed. The observer's methods run inside this call and fill `explanation`.
    result.allowed = CheckOnce(user, CString(plugin), CString(menu), &explanation) != 0;
  }
  // Has to come before steps(), text() and toAllow() are read, since it still adds to all three.
  // It runs after the file watch scope has closed.
  explanation.Finish(result.allowed, Printable(typedPlugin), Printable(typedMenu));
  const char* verdict = result.allowed ? "allowed" : "refused";
  result.json = {{"user", user},          {"plugin", typedPlugin},
                 {"menu", menuId},        {"data_source", ToTerminal(dsn)},
                 {"kind", findings.kind}, {"steps", explanation.steps()},
                 {"verdict", verdict},    {"to_allow", explanation.toAllow()}};
  // The buffer is ample: 7 characters before the number, at most 11 for a 32-bit int with its
  // sign, 2 after it and the terminating null make 21.
  char head[64];
  std::snprintf(head, sizeof head, ", kind %d: ", findings.kind);
  result.text = "data source " + ShownName(dsn) + head + KindMeaning(findings.kind) + "\n" +
                explanation.text() + "verdict: " + verdict + "\n";
  return result;
}

// A refusal is an answer and not an error: it is printed in full like an allowed check, and only
// the exit status differs.
int RunExplain(const ExplainOptions& options) {
  Explained explained = Explain(options.user, options.plugin, options.menu);
  if (options.json) {
    PrintJson(explained.json);
  } else {
    // Written by length and not as a format, so a percent sign in a group's name is printed as it
    // is.
    std::fwrite(explained.text.data(), 1, explained.text.size(), stdout);
  }
  return explained.allowed ? kExitDone : kExitRefused;
}

}  // namespace

// The same document as --json prints, for callers that want it as a value. `allowed` is written
// without a test, so it must not be null; it stays untouched when Explain throws.
nlohmann::json ExplainJson(const std::string& user, const std::string& plugin,
                           const std::string& menu, bool* allowed) {
  Explained explained = Explain(user, plugin, menu);
  *allowed = explained.allowed;
  // A member of a local variable is not moved by a plain return, so without std::move the whole
  // document would be copied.
  return std::move(explained.json);
}

void AddExplainCommand(CLI::App& app, CommandAction& chosen) {
  // Shared because CLI11 keeps references to these fields and fills them when it parses, after
  // this function has returned.
  auto options = std::make_shared<ExplainOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"explain", "Check like 'check', and say why: the data source, the row, the user's groups",
       "The steps are those of the library's one-shot check, as it takes them; the verdict is\n"
       "its answer. Exit status 0 allowed, 1 refused, 2 for a bad user id or menu ID, 3 when\n"
       "the setup does not work."},
      options, RunExplain);
  AddUserArgument(command, options->user);
  command.add_option("PLUGIN", options->plugin, "the plug-in's name")->required();
  command.add_option("MENU", options->menu, "the menu entry's ID, as 'check' takes it")->required();
  AddJsonFlag(command, options->json,
              "{user, plugin, menu, data_source, kind, steps: [{step, ...}], verdict, "
              "to_allow}");
}

}  // namespace zandrik::cli
