// Who holds what: zandrik members (KEY | PLUGIN MENU), zandrik users, and zandrik copy-user
// FROM TO, which gives TO the memberships of FROM in one transaction.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bindings/directory_calls.h"
#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "json_output.h"
#include "membership.h"
#include "membership_batch.h"
#include "model/group_fields.h"
#include "node_text.h"
#include "operation_json.h"
#include "stored_tree.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

// The ids of the members of `node`, as the directory lists them.
std::vector<AFX_LONG> GroupUsers(CGroupUserObj* directory, const GroupInfo& node) {
  // A string of its own, because the call needs a terminated C string that lives until it returns.
  std::string code(ReadField(node.code));
  AFX_LONG* list = nullptr;
  int count = _wkGetGroupUsers(directory, code.c_str(), &list);
  std::vector<AFX_LONG> users;
  // Copied only when there is both a list and a positive count; a null list or a count of zero or
  // less gives an empty vector, which the callers treat as a node without members.
  if (list != nullptr && count > 0) users.assign(list, list + count);
  return users;
}

// The number of words in node tells the two forms apart: one is a KEY, two are PLUGIN and MENU.
struct MembersOptions {
  std::vector<std::string> node;  // KEY, or PLUGIN MENU
  bool json = false;
};

// Finds the node first, then lists its members as JSON or as one id a line. Both forms are built
// completely in memory and written only after RequireSoundReads has passed, so that a damaged file
// leads to an error and not to a list that looks complete.
int RunMembers(const MembersOptions& options) {
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn, SetupDepth::kReading);
  GroupInfo node = RequireNode(directory.get(), dsn, options.node);
  if (options.json) {
    nlohmann::json answer = MembersJson(directory.get(), dsn, node);
    RequireSoundReads();
    PrintJson(answer);
    return kExitDone;
  }
  const std::vector<AFX_LONG> users = GroupUsers(directory.get(), node);
  RequireSoundReads();
  std::string out;
  for (AFX_LONG user : users) out += std::to_string(user) + "\n";
  // Replaces the empty output by a sentence; the JSON form shows the same case as an empty "users"
  // list.
  if (users.empty()) out = "nobody holds " + Describe(node) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitDone;
}

struct UsersOptions {
  bool json = false;
};

// Prints the users of the whole function tree with their membership counts. It passes no place for
// the data source name, which this listing does not use.
int RunUsers(const UsersOptions& options) {
  Directory directory = RequireLibraryDirectory(nullptr, SetupDepth::kReading);
  AFX_LONG* users = nullptr;
  int* counts = nullptr;
  if (options.json) {
    nlohmann::json answer = UsersJson(directory.get());
    RequireSoundReads();
    PrintJson(answer);
    return kExitDone;
  }
  // The call fills two parallel arrays: counts[i] belongs to users[i], and the returned count
  // bounds both.
  int count = _wkGetMemberCounts(directory.get(), kFunctionTreeGroupType, &users, &counts);
  RequireSoundReads();
  std::string out;
  for (int i = 0; i < count; ++i)
    out += std::to_string(users[i]) + "  " + std::to_string(counts[i]) + "\n";
  // A count of zero or less skips the loop above and ends in this sentence. RequireSoundReads ran
  // before it, so reads found to be damaged are not reported as "no user".
  if (count <= 0) out = "no user holds a function (no membership of a function tree node)\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitDone;
}

struct CopyUserOptions {
  std::string from;
  std::string to;
  bool exact = false;
  bool dryRun = false;
  bool json = false;
};

// FROM and TO of copy-user, checked before anything is read.
std::pair<AFX_LONG, AFX_LONG> CopyUsers(const std::string& typedFrom, const std::string& typedTo) {
  // FROM is parsed first, so it is the one reported when both ids are bad. The comparison is made
  // on the parsed numbers and not on the typed text.
  AFX_LONG from = ParseUserId(typedFrom);
  AFX_LONG to = ParseUserId(typedTo);
  if (from == to) {
    throw UsageError("FROM and TO are both user " + std::to_string(from) +
                     ": give the user to copy from and another user to copy to");
  }
  return {from, to};
}

// Leaves the work to CopyUserJson and, without --json, takes the numbers for the summary line back
// out of its answer, so both forms report the same result.
int RunCopyUser(const CopyUserOptions& options) {
  // Called for its checks alone, so that bad or equal ids fail before the directory is opened;
  // CopyUserJson parses the same text again for its own use.
  CopyUsers(options.from, options.to);
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  nlohmann::json json =
      CopyUserJson(directory.get(), dsn, options.from, options.to, options.exact, options.dryRun);
  if (options.json) {
    PrintJson(json);
    return kExitDone;
  }
  MembershipTally tally;
  tally.granted = json["granted"];
  tally.alreadyHeld = json["already_held"];
  // These two keys can be absent without --exact, hence the default of 0; granted and already_held
  // are read without one and must be there.
  tally.revoked = json.value("revoked", 0L);
  tally.notHeld = json.value("not_held", 0L);
  std::printf("user %d from user %d: %s\n", json["to"].get<int>(), json["from"].get<int>(),
              SummaryLine(tally, true, options.exact, options.dryRun).c_str());
  return kExitDone;
}

}  // namespace

nlohmann::json MembersJson(CGroupUserObj* directory, const std::string& dsn,
                           const GroupInfo& node) {
  return {{"node", NodeJson(node, ReadFunctionNames(dsn))}, {"users", GroupUsers(directory, node)}};
}

// Builds the list from the same call as the text form. With a count of zero or less the loop does
// not run and "users" is an empty list.
nlohmann::json UsersJson(CGroupUserObj* directory) {
  AFX_LONG* users = nullptr;
  int* counts = nullptr;
  int count = _wkGetMemberCounts(directory, kFunctionTreeGroupType, &users, &counts);
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i)
    list.push_back({{"user", users[i]}, {"membership_count", counts[i]}});
  return {{"users", std::move(list)}};
}

// Collects the grants, and with exact the revocations, in one batch and applies it once. If FROM
// is in 0101 and 0102 and TO in 0102 and 0103, the batch grants TO 0101 and 0102; with exact it
// also revokes 0103.
nlohmann::json CopyUserJson(CGroupUserObj* directory, const std::string& dsn,
                            const std::string& typedFrom, const std::string& typedTo, bool exact,
                            bool dryRun) {
  const auto [from, to] = CopyUsers(typedFrom, typedTo);
  GroupList held = ListUserGroups(directory, from);
  std::vector<GroupInfo> fromGroups(held.begin(), held.end());
  // Refused before a batch is built. With exact, an empty FROM would otherwise leave fromCodes
  // empty and so revoke each membership that TO has.
  if (fromGroups.empty()) {
    throw CliError(kExitRefused, "user " + std::to_string(from) + " holds no function (no " +
                                     "membership), so there is nothing to copy, nothing " +
                                     "changed: run 'zandrik users' for the users who hold some");
  }
  MembershipBatch batch;
  std::set<std::string> fromCodes;
  for (const GroupInfo& group : fromGroups) {
    // The code identifies a node across the two users' lists; the set is what the exact step below
    // compares against.
    fromCodes.insert(std::string(ReadField(group.code)));
    // Added without asking whether TO holds the node already; such grants are counted apart, as
    // already_held.
    batch.Add(to, batch.AddNode(group), true);
  }
  if (exact) {
    GroupList others = ListUserGroups(directory, to);
    std::vector<GroupInfo> toGroups(others.begin(), others.end());
    for (const GroupInfo& group : toGroups) {
      // Only nodes that FROM lacks are revoked, so no node is both granted and revoked in the same
      // batch.
      if (!fromCodes.contains(std::string(ReadField(group.code))))
        batch.Add(to, batch.AddNode(group), false);
    }
  }
  // Grants and revocations go through a single call, so they are not applied as two separate
  // changes. A dry run takes the same path with the flag set, and its summary comes from the same
  // batch.
  std::vector<int> changed = batch.Apply(directory, dsn, dryRun);
  nlohmann::json json = SummaryJson(batch, changed, dryRun);
  json["from"] = from;
  json["to"] = to;
  json["exact"] = exact;
  // SummaryJson may leave these keys out, as when TO had nothing to revoke. Filling in zeros keeps
  // the shape that --exact promises.
  if (exact && !json.contains("revoked")) {
    json["revoked"] = 0;
    json["not_held"] = 0;
  }
  return json;
}

// Registers three commands, each with an options object of its own. These are shared pointers
// because parsing fills them and the chosen command reads them after this function has returned.
void AddMembersCommands(CLI::App& app, CommandAction& chosen) {
  auto members = std::make_shared<MembersOptions>();
  CLI::App& membersCommand = AddCommand(
      app, chosen,
      {"members", "List the users who hold a function: PLUGIN MENU, or the KEY of a node",
       "The function is found as 'zandrik grant' finds it; the users come ascending, one a\n"
       "line. Exit status 2 for a bad key, 1 when no node is found, 3 when the setup does not\n"
       "work."},
      members, RunMembers);
  // One or two words are accepted under a single name; RequireNode gets them as typed and tells a
  // KEY from PLUGIN MENU.
  membersCommand
      .add_option("NODE", members->node,
                  "PLUGIN MENU as 'zandrik check' takes them, or KEY as 'zandrik tree' shows it")
      ->required()
      ->expected(1, 2);
  AddJsonFlag(membersCommand, members->json,
              "{node: {name, key, code, level, functions: [{plugin, menu}]}, users: [USER]}");

  auto users = std::make_shared<UsersOptions>();
  CLI::App& usersCommand = AddCommand(
      app, chosen,
      {"users", "List every user who holds a function, with how many nodes each is a member of",
       "A line each, ascending: the user and the count of function tree memberships.\n"
       "Exit status 3 when the setup does not work."},
      users, RunUsers);
  AddJsonFlag(usersCommand, users->json, "{users: [{user, membership_count}]}");

  auto copy = std::make_shared<CopyUserOptions>();
  CLI::App& copyCommand = AddCommand(
      app, chosen,
      {"copy-user", "Give user TO every membership that user FROM has (--exact: only those)",
       "Written in one transaction. A user who holds nothing is unknown to the directory, so\n"
       "FROM must hold a function. Exit status 2 for a bad user id, 1 when FROM holds nothing\n"
       "(nothing changes), 3 when the setup does not work."},
      copy, RunCopyUser);
  copyCommand.add_option("FROM", copy->from, "the user to copy from")->required();
  copyCommand.add_option("TO", copy->to, "the user who gets FROM's memberships")->required();
  copyCommand.add_flag("--exact", copy->exact, "also end TO's memberships that FROM has not");
  copyCommand.add_flag("--dry-run", copy->dryRun, "say what would change, and write nothing");
  AddJsonFlag(copyCommand, copy->json,
              "{from, to, exact, dry_run, granted, already_held, revoked, not_held (with "
              "--exact), changes: [{user, name, key, code, grant, applied}]}");
}

}  // namespace zandrik::cli
