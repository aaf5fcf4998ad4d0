/*
 * Checks that a file is a permission database and counts what it holds. ReadStoreContent passes
 * the file through three stages, a sound SQLite file, readable tables and the expected columns,
 * and the first failure sets the problem text. Summary turns the counts into one phrase.
 */
#include "store_content.h"

#include <span>
#include <vector>

#include "model/permission_table.h"
#include "qirra/db.h"
#include "qirra/wk_tables.h"

namespace zandrik::cli {

namespace {

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first of `columns` that `table` lacks, or empty text when it has them all.
std::string MissingColumn(const qirra::db::SqliteTableContent& table,
                          std::span<const char* const> columns) {
  for (const char* column : columns) {
    bool found = false;
    for (const std::string& present : table.columns) found = found || present == column;
    if (!found) return column;
  }
  return {};
}

}  // namespace

// With 1 row, 0 nodes and 2 memberships this gives "1 row, 0 nodes, 2 memberships".
std::string StoreContent::Summary() const {
  return Count(rows, "row", "rows") + ", " + Count(nodes, "node", "nodes") + ", " +
         Count(memberships, "membership", "memberships");
}

StoreContent ReadStoreContent(const std::string& path) {
  StoreContent content;
  qirra::db::SqliteDiagnosis look = qirra::db::DiagnoseSqlite(path, false);
  if (look.fault != qirra::db::SqliteFault::kNone) {
    content.problem = "it is no sound SQLite database (SQLite: " + look.reason + ")";
    return content;
  }
  // Set before the tables are examined, so it stays true even when a later check sets a problem.
  content.database = true;
  // The permission table first, then the directory's tables in their order.
  struct Expected {
    const char* name;
    std::span<const char* const> columns;
  };
  std::vector<Expected> expected = {{kPermissionTable, kPermissionColumns}};
  for (const qirra::wk::TableShape& table : qirra::wk::kDirectoryTables)
    expected.push_back({table.name, table.columns});
  std::vector<qirra::db::SqliteTableContent> tables;
  // Keeps the order of expected, since the code below pairs the two vectors by index.
  for (const Expected& e : expected) tables.push_back({e.name, {}, 0});
  std::string problem = qirra::db::ReadSqliteTables(path, tables);
  if (!problem.empty()) {
    content.problem = "its tables cannot be read (SQLite: " + problem + ")";
    return content;
  }
  for (std::size_t i = 0; i < expected.size() && content.problem.empty(); ++i) {
    // Each entry started with no columns, so one still empty after the read counts as a missing
    // table.
    if (tables[i].columns.empty()) {
      content.problem = std::string("it has no table ") + expected[i].name +
                        ", so it is no permission database ('zandrik init-db' makes one)";
    } else if (std::string column = MissingColumn(tables[i], expected[i].columns);
               !column.empty()) {
      content.problem = std::string("its table ") + expected[i].name + " has no column " + column +
                        ", so it is no permission database ('zandrik init-db' makes one)";
    }
  }
  // These indexes rely on the order above: 0 is the permission table, 1 and 2 the first two of
  // kDirectoryTables, so reordering that list changes which counts are reported.
  content.rows = tables[0].rows;
  content.nodes = tables[1].rows;
  content.memberships = tables[2].rows;
  return content;
}

}  // namespace zandrik::cli
