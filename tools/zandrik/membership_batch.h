// Memberships changed together: the (user, node) changes of one command, applied by the
// directory in one transaction (every host sees all of them or none at its next check), each
// reported as made or found so already; and the summary that grant, revoke and copy-user print.
#pragma once

#include <cstddef>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "qirra/types.h"
#include "qirra/wk.h"

namespace zandrik::cli {

class MembershipBatch {
 public:
  // The node's place in the batch: the same node (by code) is kept once.
  std::size_t AddNode(const GroupInfo& node);
  void Add(AFX_LONG user, std::size_t node, bool grant);

  std::size_t size() const { return changes_.size(); }
  const GroupInfo& node(std::size_t change) const { return nodes_[nodeOf_[change]]; }
  AFX_LONG user(std::size_t change) const { return changes_[change].userId; }
  bool grant(std::size_t change) const { return changes_[change].grant != 0; }

  // Applies every change in order in one transaction of the directory of data source `dsn`,
  // or (dryRun) does and rolls it back; for each change whether it made or ended a membership.
  // Throws a setup error (exit 3) when the directory wrote nothing: the one that names the
  // administrator's data source when the server refused the login the change.
  std::vector<int> Apply(CGroupUserObj* directory, const std::string& dsn, bool dryRun) const;

 private:
  std::deque<GroupInfo> nodes_;
  std::deque<std::string> codes_;  // each node's code, whose text the changes point to
  std::unordered_map<std::string, std::size_t> nodeOfCode_;
  std::vector<WkMembershipChange> changes_;
  std::vector<std::size_t> nodeOf_;
};

// What a batch did: grants made and found held, revokes made and found not held.
struct MembershipTally {
  long granted = 0;
  long alreadyHeld = 0;
  long revoked = 0;
  long notHeld = 0;
};
MembershipTally Count(const MembershipBatch& batch, const std::vector<int>& changed);

// "granted 3, already held 1" (the kinds the batch holds; both when it holds none), after
// "dry run, nothing written: would have " under dryRun.
std::string SummaryLine(const MembershipTally& tally, bool hasGrants, bool hasRevokes, bool dryRun);

// {dry_run, granted, already_held | revoked, not_held, changes: [{user, name, key, code,
// grant, applied}]}.
nlohmann::json SummaryJson(const MembershipBatch& batch, const std::vector<int>& changed,
                           bool dryRun);

}  // namespace zandrik::cli
