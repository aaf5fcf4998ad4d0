// The tool's operations as the JSON that their command prints with --json, for the command
// and for 'zandrik serve' alike: one builder of each shape. Each throws CliError as its command
// does (a usage error for bad input, a setup error when the setup does not work).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "change_record.h"
#include "qirra/types.h"
#include "qirra/wk.h"

namespace zandrik::cli {

// zandrik groups USER --json: {user, groups: [node]}.
nlohmann::json GroupsJson(CGroupUserObj* directory, const std::string& dsn, AFX_LONG user);

// zandrik members NODE --json: {node, users: [id]}.
nlohmann::json MembersJson(CGroupUserObj* directory, const std::string& dsn, const GroupInfo& node);

// zandrik copy-user FROM TO [--exact] [--dry-run] --json (FROM and TO as typed): the change made.
nlohmann::json CopyUserJson(CGroupUserObj* directory, const std::string& dsn,
                            const std::string& typedFrom, const std::string& typedTo, bool exact,
                            bool dryRun);

// zandrik users --json: {users: [{user, membership_count}]}.
nlohmann::json UsersJson(CGroupUserObj* directory);

// One entry of zandrik log --json's changes.
nlohmann::json ChangeEntryJson(const ChangeEntry& entry);

// zandrik explain USER PLUGIN MENU --json (as typed, UTF-8); `allowed` receives the verdict.
nlohmann::json ExplainJson(const std::string& user, const std::string& plugin,
                           const std::string& menu, bool* allowed);

// zandrik doctor --json; `ok` receives whether the setup works.
nlohmann::json DoctorJson(bool* ok);

}  // namespace zandrik::cli
