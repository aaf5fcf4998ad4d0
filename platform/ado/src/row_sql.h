// The SQL texts that table handles run. Every name in them is quoted and every value is a
// `?` parameter; "parameter n" below is the n-th `?` of the text. Internal to qirra_ado.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qirra::ado {

struct TableShape {
  std::string name;                  // the table's name, as the caller gave it
  std::string quotedTable;           // the table's name, quoted
  std::vector<std::string> columns;  // as the table spells them
  std::string rowId;                 // the row-id expression of the backend
};

// SELECT rowid, the `projection` columns ... WHERE <each of `filterColumns` = ?> [AND rowid >= ?]
// ORDER BY rowid LIMIT 1: the first row, or with `afterRowId` the first at or after a row id
// (its parameter last).
std::string SelectFrom(const TableShape& table, const std::vector<int>& filterColumns,
                       const std::vector<int>& projection, bool afterRowId);

// SELECT rowid, every column ... WHERE rowid = ?: a row read again by its id.
std::string SelectByRowId(const TableShape& table);

// INSERT of `setColumns` (DEFAULT VALUES when none), returning the row as SelectFrom reads it.
std::string InsertRow(const TableShape& table, const std::vector<int>& setColumns);

// UPDATE of `setColumns` (parameters 1 ...) of the row whose id is the last parameter, returning
// the row as SelectFrom reads it.
std::string UpdateRow(const TableShape& table, const std::vector<int>& setColumns);

// CREATE TABLE IF NOT EXISTS with the backend's row-id column first (`rowIdDefinition`, none
// when empty), TEXT columns and one UNIQUE constraint over `unique` (none when empty). The
// names must already be checked identifiers.
std::string CreateTextTable(std::string_view table, const std::vector<std::string>& columns,
                            const std::vector<std::string>& unique,
                            std::string_view rowIdDefinition);

}  // namespace qirra::ado
