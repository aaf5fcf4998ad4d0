/*
 * Answers browsing and searching of the function tree from a copy in memory. Refresh compares four
 * numbers from the database with those of its last read, and rebuilds the tree, the code index and
 * the search list when they differ. Children and Search then use only that copy, so Refresh has to
 * run before them. The index and the list hold pointers into the tree, so all three are replaced
 * together.
 */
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
// The last summary entry of the record of changes: a registration that changed anything, an
// import, a prune or a restore adds one, so a name changed to one of the same length is seen
// too. A store without the record, or a login that may not read it, gives 0.
constexpr char kLastSummary[] =
    "SELECT COALESCE(max(seq), 0) FROM wk_change_log WHERE user_id IS NULL";

// Groups with ids 1, 2 and 7, texts of 40 characters in total and a last summary entry 12 give {3,
// 7, 40, 12}; when the summary cannot be prepared, the fourth number stays 0 instead of failing
// the request.
std::array<std::int64_t, 4> Fingerprint(const std::string& dsn) {
  AdminConnection connection = RequireAdminConnection(dsn);
  qirra::db::Statement& select =
      RequireStatement(*connection, kFingerprint, "read the function tree's groups");
  if (select.Step() != qirra::db::Status::kRow)
    ThrowDataFailure(dsn, "read the function tree's groups");
  std::array<std::int64_t, 4> print{select.ColumnInt(0), select.ColumnInt(1), select.ColumnInt(2),
                                    0};
  select.Reset();
  qirra::db::Statement* summary = connection->Prepare(kLastSummary);
  if (summary != nullptr) {
    summary->Reset();
    if (summary->Step() == qirra::db::Status::kRow) print[3] = summary->ColumnInt(0);
    summary->Reset();
  }
  return print;
}

nlohmann::json Counted(const FunctionNode& node, const FunctionNames& functions) {
  nlohmann::json json = NodeJson(node.group, functions);
  json["child_count"] = node.children.size();
  return json;
}

}  // namespace

void ServeCatalogue::Refresh(CGroupUserObj* directory, const std::string& dsn) {
  // Taken before the tree is read: a change that lands in between leaves an older fingerprint with
  // the newer tree, and the next call reads again.
  const std::array<std::int64_t, 4> now = Fingerprint(dsn);
  if (fingerprint_ && *fingerprint_ == now) return;
  byCode_.clear();
  searchable_.clear();
  tree_ = ReadFunctionTree(directory);
  functions_ = tree_ ? ReadFunctionNames(dsn) : FunctionNames();
  if (tree_) {
    std::vector<const GroupInfo*> path;
    Index(*tree_, path);
  }
  // Stored last, so a read that throws does not mark the half-built state as current.
  fingerprint_ = now;
}

void ServeCatalogue::Index(const FunctionNode& node, std::vector<const GroupInfo*>& path) {
  byCode_.emplace(std::string(ReadField(node.group.code)), &node);
  // The path is copied before this node joins it, so an entry lists its ancestors from the root
  // down, without itself.
  searchable_.push_back({path, &node, FoundBy(node, functions_)});
  path.push_back(&node.group);
  for (const FunctionNode& child : node.children) Index(child, path);
  path.pop_back();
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
  const std::string wanted = FindPart(part);
  std::vector<TreeHit> found;
  std::size_t total = 0;
  for (const Searchable& entry : searchable_) {
    if (!HoldsPart(entry.texts, wanted)) continue;
    // Counts past the limit: with limit 2 and five matches, two hits are kept and total is 5.
    if (++total <= limit) found.push_back({entry.path, &entry.node->group});
  }
  nlohmann::json json = FoundJson(part, found, functions_);
  json["total"] = total;
  return json;
}

}  // namespace zandrik::cli
