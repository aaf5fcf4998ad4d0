#include "serve_catalogue.h"

#include <array>

#include "admin_connection.h"
#include "model/group_fields.h"
#include "node_text.h"
#include "tree_search.h"

namespace zandrik::cli {

namespace {

constexpr char kFingerprint[] =
    "SELECT count(*), COALESCE(max(id), 0), "
    "COALESCE(sum(length(code) + length(name) + length(workflow_id)), 0) FROM wk_groups";

std::array<std::int64_t, 3> Fingerprint(const std::string& dsn) {
  AdminConnection connection = RequireAdminConnection(dsn);
  qirra::db::Statement& select =
      RequireStatement(*connection, kFingerprint, "read the function tree's groups");
  if (select.Step() != qirra::db::Status::kRow)
    ThrowDataFailure(dsn, "read the function tree's groups");
  return {select.ColumnInt(0), select.ColumnInt(1), select.ColumnInt(2)};
}

void Index(const FunctionNode& node, std::map<std::string, const FunctionNode*>& byCode) {
  byCode.emplace(std::string(ReadField(node.group.code)), &node);
  for (const FunctionNode& child : node.children) Index(child, byCode);
}

nlohmann::json Counted(const FunctionNode& node, const FunctionNames& functions) {
  nlohmann::json json = NodeJson(node.group, functions);
  json["child_count"] = node.children.size();
  return json;
}

}  // namespace

void ServeCatalogue::Refresh(CGroupUserObj* directory, const std::string& dsn) {
  const std::array<std::int64_t, 3> now = Fingerprint(dsn);
  if (fingerprint_ && *fingerprint_ == now) return;
  byCode_.clear();
  tree_ = ReadFunctionTree(directory);
  functions_ = tree_ ? ReadFunctionNames(dsn) : FunctionNames();
  if (tree_) Index(*tree_, byCode_);
  fingerprint_ = now;
}

std::optional<nlohmann::json> ServeCatalogue::Children(const std::string& code) const {
  if (!tree_) return std::nullopt;
  const FunctionNode* node = &*tree_;
  if (!code.empty()) {
    auto it = byCode_.find(code);
    if (it == byCode_.end()) return std::nullopt;
    node = it->second;
  }
  nlohmann::json children = nlohmann::json::array();
  for (const FunctionNode& child : node->children) children.push_back(Counted(child, functions_));
  return nlohmann::json{{"node", Counted(*node, functions_)}, {"children", std::move(children)}};
}

nlohmann::json ServeCatalogue::Search(const std::string& part, std::size_t limit) const {
  std::vector<TreeHit> found;
  if (tree_) found = FindInTree(*tree_, functions_, part);
  const std::size_t total = found.size();
  if (found.size() > limit) found.resize(limit);
  nlohmann::json json = FoundJson(part, found, functions_);
  json["total"] = total;
  return json;
}

}  // namespace zandrik::cli
