// What an SQLite file holds as a permission store: whether it is a sound one (SQLite finds no
// damage, and it has the permission table and the directory's tables with every column that
// init-db makes), and how many rows, nodes and memberships it holds. Read without writing
// anything, for restore, which shows both the store and the file before it replaces one by the
// other.
#pragma once

#include <cstdint>
#include <string>

namespace zandrik::cli {

struct StoreContent {
  // SQLite reads the file as a database and finds no damage (whatever tables it holds).
  bool database = false;
  // Empty for a sound permission store; else what is wrong, in words for a person (with
  // SQLite's own in parentheses where it has some).
  std::string problem;
  std::int64_t rows = 0;         // of FUN_PERMISSIONS
  std::int64_t nodes = 0;        // the directory's groups
  std::int64_t memberships = 0;  // the directory's memberships

  bool sound() const { return problem.empty(); }
  // "8 rows, 14 nodes, 1 membership".
  std::string Summary() const;
};

StoreContent ReadStoreContent(const std::string& path);

}  // namespace zandrik::cli
