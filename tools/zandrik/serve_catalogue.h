// The function tree that 'zandrik serve' browses and searches, held in memory: read once and
// read again only when the directory's groups change (their count, highest id or the total
// length of their texts) or the record of changes has a new summary entry (a registration, an
// import, a prune, a restore), so that a search looks at memory rather than at the database.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "permission_rows.h"
#include "qirra/wk.h"
#include "stored_tree.h"

namespace zandrik::cli {

class ServeCatalogue {
 public:
  // Reads the tree again when it changed since the last call (or was never read).
  void Refresh(CGroupUserObj* directory, const std::string& dsn);

  // {node, children: [node with child_count]} for the node with `code` (code page 936; the
  // root when empty); nullopt when no node has it. The node has child_count too.
  std::optional<nlohmann::json> Children(const std::string& code) const;

  // tree --find's {find, hits} for `part` (UTF-8), at most `limit` hits, with `total`.
  nlohmann::json Search(const std::string& part, std::size_t limit) const;

 private:
  void Index(const FunctionNode& node, std::vector<const GroupInfo*>& path);
  std::optional<std::array<std::int64_t, 4>> fingerprint_;
  std::optional<FunctionNode> tree_;
  FunctionNames functions_;
  std::map<std::string, const FunctionNode*> byCode_;
  // Every node in tree order, with the nodes above it and the texts that find it.
  struct Searchable {
    std::vector<const GroupInfo*> path;
    const FunctionNode* node;
    std::vector<std::string> texts;
  };
  std::vector<Searchable> searchable_;
};

}  // namespace zandrik::cli
