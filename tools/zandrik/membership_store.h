// The directory's memberships read and written many at a time, on the tool's own connection
// (admin_connection.h), for export, import and prune: what the directory's operations do one
// call and one transaction at a time. The SQL names the directory's tables as platform/wk
// keeps them (wk_groups: id, code, workflow_id, name; wk_memberships: user_id, group_id);
// every membership written or removed here is recorded by the record's triggers.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qirra/db.h"

namespace zandrik::cli {

struct HeldMembership {
  std::int64_t user = 0;
  std::int64_t group = 0;
  std::string key, name;  // the group's, code page 936
};

// Every membership with its group's key and name, in no particular order. Throws a setup
// error (exit 3) naming `dsn` when the tables cannot be read.
std::vector<HeldMembership> ReadMemberships(qirra::db::Connection& connection,
                                            const std::string& dsn);

// The group id of each key: the first group made with it, as the directory finds a node.
std::map<std::string, std::int64_t> GroupsByKey(qirra::db::Connection& connection,
                                                const std::string& dsn);

using MembershipPair = std::pair<std::int64_t, std::int64_t>;  // user, group id

// Adds memberships, or removes one, in the connection's transaction (a membership already
// there, or not there, is left as it is). Many are added a few hundred to a statement, so that
// a server answers once for each of those and the record's triggers run once for each.
void AddMemberships(qirra::db::Connection& connection, const std::string& dsn,
                    const std::vector<MembershipPair>& memberships);
void RemoveMembership(qirra::db::Connection& connection, const std::string& dsn,
                      const MembershipPair& membership);

}  // namespace zandrik::cli
