#include "membership_batch.h"

#include "cli_error.h"
#include "login_privileges.h"
#include "model/group_fields.h"
#include "qirra/data_failure.h"
#include "stored_tree.h"

namespace zandrik::cli {

std::size_t MembershipBatch::AddNode(const GroupInfo& node) {
  std::string code(ReadField(node.code));
  auto [it, added] = nodeOfCode_.try_emplace(code, nodes_.size());
  if (added) {
    nodes_.push_back(node);
    codes_.push_back(std::move(code));
  }
  return it->second;
}

void MembershipBatch::Add(AFX_LONG user, std::size_t node, bool grant) {
  changes_.push_back({user, codes_.at(node).c_str(), grant ? 1 : 0});
  nodeOf_.push_back(node);
}

std::vector<int> MembershipBatch::Apply(CGroupUserObj* directory, const std::string& dsn,
                                        bool dryRun) const {
  std::vector<int> changed(changes_.size());
  if (changes_.empty()) return changed;
  AfxClearDataFailure();
  if (_wkApplyMembershipChanges(directory, changes_.data(), static_cast<int>(changes_.size()),
                                dryRun ? WK_DRY_RUN : WK_APPLY, changed.data()) != 1) {
    ThrowIfMembershipRefused(dsn);
    throw SetupError("the directory did not apply the " + std::to_string(changes_.size()) +
                     " membership changes, nothing changed: run 'zandrik doctor'");
  }
  return changed;
}

MembershipTally Count(const MembershipBatch& batch, const std::vector<int>& changed) {
  MembershipTally tally;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (batch.grant(i))
      ++(changed[i] != 0 ? tally.granted : tally.alreadyHeld);
    else
      ++(changed[i] != 0 ? tally.revoked : tally.notHeld);
  }
  return tally;
}

std::string SummaryLine(const MembershipTally& tally, bool hasGrants, bool hasRevokes,
                        bool dryRun) {
  std::string line = dryRun ? "dry run, nothing written: would have " : "";
  if (hasGrants || !hasRevokes) {
    line += "granted " + std::to_string(tally.granted) + ", already held " +
            std::to_string(tally.alreadyHeld);
  }
  if (hasRevokes) {
    line += std::string(hasGrants ? "; " : "") + "revoked " + std::to_string(tally.revoked) +
            ", not held " + std::to_string(tally.notHeld);
  }
  return line;
}

nlohmann::json SummaryJson(const MembershipBatch& batch, const std::vector<int>& changed,
                           bool dryRun) {
  MembershipTally tally = Count(batch, changed);
  nlohmann::json changes = nlohmann::json::array();
  bool hasGrants = false;
  bool hasRevokes = false;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const GroupInfo& node = batch.node(i);
    (batch.grant(i) ? hasGrants : hasRevokes) = true;
    changes.push_back({{"user", batch.user(i)},
                       {"name", NameOf(node)},
                       {"key", KeyOf(node)},
                       {"code", CodeOf(node)},
                       {"grant", batch.grant(i)},
                       {"applied", changed[i] != 0}});
  }
  nlohmann::json json = {{"dry_run", dryRun}};
  if (hasGrants || !hasRevokes) {
    json["granted"] = tally.granted;
    json["already_held"] = tally.alreadyHeld;
  }
  if (hasRevokes) {
    json["revoked"] = tally.revoked;
    json["not_held"] = tally.notHeld;
  }
  json["changes"] = std::move(changes);
  return json;
}

}  // namespace zandrik::cli
