// zandrik log [--user U] [--function F] [--since TIME] [--json], and zandrik log
// --trim-before TIME: the record of changes.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "change_record.h"
#include "cli_error.h"
#include "command.h"
#include "json_output.h"
#include "operation_json.h"
#include "permission_rows.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

// Empty text means that the option was not given. A non-empty trimBefore turns the command from
// showing the record into trimming it.
struct LogOptions {
  std::string user;
  std::string function;
  std::string since;
  std::string trimBefore;
  bool json = false;
};

// The key that --function names: a KEY as it stands, or PLUGIN MENU (one argument) as the
// key of the function's row.
std::string FunctionKey(const std::string& dsn, const std::string& typed) {
  // The first blank decides: "K1" has none and is taken as a key without a lookup, while "sales
  // 12" becomes plugin "sales" and menu "12". Anything after the first blank, further blanks
  // included, belongs to the menu.
  std::size_t blank = typed.find(' ');
  if (blank == std::string::npos) return FromTerminal(typed, "--function");
  std::string plugin = FromTerminal(typed.substr(0, blank), "--function");
  std::string menu = FromTerminal(typed.substr(blank + 1), "--function");
  // The record is filtered by key, so a plugin and menu have to be translated through the
  // function's row. Without such a row there is no key to filter by, and the command is refused
  // instead of showing an empty result.
  std::optional<std::string> key = FindWorkflowId(dsn, plugin, menu);
  if (!key) {
    throw CliError(kExitRefused, "no function '" + Printable(typed) +
                                     "' is registered: give the node's KEY instead "
                                     "(--function KEY), as 'zandrik log' shows it");
  }
  return *key;
}

// The entry holds missing text as an empty string; null in the JSON lets a script tell "not known"
// from a value without comparing strings.
nlohmann::json Nullable(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

}  // namespace

// The user is an optional number and so is tested by itself, while the text fields that may be
// missing go through Nullable. The keys stay present in each case, with null for what the entry
// lacks; seq, time and change are passed on as they are.
nlohmann::json ChangeEntryJson(const ChangeEntry& e) {
  return {{"seq", e.seq},
          {"time", e.time},
          {"change", e.change},
          {"user", e.user ? nlohmann::json(*e.user) : nlohmann::json(nullptr)},
          {"key", Nullable(e.key)},
          {"code", Nullable(e.code)},
          {"detail", Nullable(e.detail)},
          {"login", Nullable(e.login)},
          {"application", Nullable(e.application)},
          {"client", Nullable(e.client)},
          {"os_user", Nullable(e.osUser)},
          {"host", Nullable(e.host)},
          {"command", Nullable(e.command)}};
}

namespace {

// Builds the line from the parts that the entry has, two blanks between the main ones. With user
// 7, key K1, code 0102, system user ann and host h1 the time and change are followed by "  user 7
// key K1 (code 0102)  by ann@h1".
std::string EntryLine(const ChangeEntry& e) {
  std::string line = e.time + "  " + e.change;
  if (e.user) line += "  user " + std::to_string(*e.user);
  if (!e.key.empty() || !e.code.empty()) line += "  key " + e.key + " (code " + e.code + ")";
  if (!e.detail.empty()) line += "  " + e.detail;
  // Each part added to who brings its own leading blank, so the parts can be joined in any
  // combination after "by", and an empty who means that nothing about the writer was recorded.
  std::string who;
  if (!e.osUser.empty() || !e.host.empty()) who += " " + e.osUser + "@" + e.host;
  if (!e.command.empty()) who += " '" + e.command + "'";
  if (!e.login.empty()) who += " login " + e.login;
  if (!e.application.empty()) who += " application " + e.application;
  if (!e.client.empty()) who += " client " + e.client;
  line += "  by" + (who.empty() ? std::string(" (not told)") : who);
  return line;
}

// Runs in one of two modes: a trim returns before any filter is built, otherwise the filter is
// filled from the options and the matching entries are printed.
int RunLog(const LogOptions& options) {
  SetupFindings findings = RequireSetup(SetupDepth::kComplete);
  // The reference points into findings, which therefore has to stay alive as long as dsn is used.
  const std::string& dsn = *findings.dsn;
  if (!options.trimBefore.empty()) {
    // Refused before anything is removed: a trim goes by time alone, so ignoring a filter given
    // beside it would delete more than the caller asked for.
    if (!options.user.empty() || !options.function.empty() || !options.since.empty()) {
      throw UsageError(
          "--trim-before takes no --user, --function or --since: it removes every "
          "entry before its time; run it alone");
    }
    // The normalized time is both what TrimChanges gets and what is printed, so the output shows
    // the limit that was really applied.
    std::string before = NormalizeTime(options.trimBefore, "--trim-before");
    std::int64_t removed = TrimChanges(dsn, before);
    if (options.json) {
      PrintJson({{"trimmed", removed}, {"before", before}});
    } else {
      // The cast makes the argument match %lld, as std::int64_t is a plain long on some platforms.
      std::printf("removed %lld entries before %s (the trim is recorded)\n",
                  static_cast<long long>(removed), before.c_str());
    }
    return kExitDone;
  }
  // Only the options given set a field; the others stay unset and do not narrow the result. The
  // user id is parsed before FunctionKey runs, so a bad id is reported without looking up the
  // function.
  ChangeFilter filter;
  if (!options.user.empty()) filter.user = ParseUserId(options.user);
  if (!options.function.empty()) filter.key = FunctionKey(dsn, options.function);
  if (!options.since.empty()) filter.since = NormalizeTime(options.since, "--since");
  std::vector<ChangeEntry> entries = ReadChanges(dsn, filter);
  if (options.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const ChangeEntry& entry : entries) list.push_back(ChangeEntryJson(entry));
    // Without entries this prints an empty "changes" list; the sentence for people below belongs
    // to the text form only.
    PrintJson({{"changes", std::move(list)}});
    return kExitDone;
  }
  for (const ChangeEntry& entry : entries) std::printf("%s\n", EntryLine(entry).c_str());
  // The ending separates two cases: with a filter set, other entries may exist that did not match;
  // without one, the record itself gave nothing.
  if (entries.empty())
    std::printf("no change recorded%s\n",
                filter.user || filter.key || !filter.since.empty() ? " that matches" : "");
  return kExitDone;
}

}  // namespace

void AddLogCommand(CLI::App& app, CommandAction& chosen) {
  // The options outlive this function through the shared pointer, since parsing fills them and
  // RunLog reads them later.
  auto options = std::make_shared<LogOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"log", "Show the record of changes of memberships, oldest first; or trim it",
       "Every membership granted or revoked is recorded by triggers on the membership table,\n"
       "whoever writes it (this tool, a host, a script by SQL), with its UTC time, the user,\n"
       "the node's key and code and who wrote: on PostgreSQL the session's login, application\n"
       "and client address; this tool adds the system user, the host and its command line.\n"
       "register, import, prune, restore and each trim add a summary entry. Checks never read\n"
       "the record. --trim-before TIME removes the entries older than TIME and records that.\n"
       "Times are UTC: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS. Exit status 2 for a bad time or\n"
       "user, 1 for a PLUGIN MENU that is not registered, 3 when the setup does not work."},
      options, RunLog);
  command.add_option("--user", options->user, "only the changes of this user's memberships");
  command.add_option("--function", options->function,
                     "only the changes of this node: KEY, or \"PLUGIN MENU\" as one argument");
  command.add_option("--since", options->since, "only the changes at or after this UTC time");
  command.add_option("--trim-before", options->trimBefore,
                     "remove the entries older than this UTC time (recorded as a trim)");
  AddJsonFlag(command, options->json,
              "{changes: [{seq, time, change, user, key, code, detail, login, application, "
              "client, os_user, host, command}]}; with --trim-before {trimmed, before}");
}

}  // namespace zandrik::cli
