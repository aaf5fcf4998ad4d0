/*
 * Builds SQL texts by appending names and `?` marks; nothing here runs them or sees a value. The
 * caller has to bind values in the order of the column lists it passed, with a row id after them.
 * Reads and writes alike yield the row id first and then columns, so one way of reading results
 * can serve them.
 */
#include "row_sql.h"

#include "qirra/db.h"

namespace qirra::ado {
namespace {

using db::QuoteIdentifier;

// rowid, "a", "b", ... : the shape of every row a handle reads in full.
std::string RowColumns(const TableShape& table) {
  std::string list = table.rowId;
  for (const std::string& column : table.columns) {
    list += ", ";
    list += QuoteIdentifier(column);
  }
  return list;
}

// rowid and the columns of `projection`.
std::string ProjectedColumns(const TableShape& table, const std::vector<int>& projection) {
  // The row id takes result position 0, so projection {2, 5} puts table column 5 at position 2,
  // not 5.
  std::string list = table.rowId;
  for (int column : projection) {
    list += ", ";
    list += QuoteIdentifier(table.columns[static_cast<std::size_t>(column)]);
  }
  return list;
}

// Parameters are plain `?`, numbered by their order in the text (a PostgreSQL backend
// rewrites them to $n), so each builder writes them in the order they are bound.

}  // namespace

std::string SelectFrom(const TableShape& table, const std::vector<int>& filterColumns,
                       const std::vector<int>& projection, bool afterRowId) {
  std::string sql = "SELECT " + ProjectedColumns(table, projection) + " FROM " + table.quotedTable;
  // Becomes AND after the first condition, so the row-id bound below works with or without filter
  // columns.
  const char* joint = " WHERE ";
  for (int column : filterColumns) {
    sql += joint;
    sql += QuoteIdentifier(table.columns[static_cast<std::size_t>(column)]);
    sql += " = ?";
    joint = " AND ";
  }
  // The bound is inclusive: binding the current row's id can select that same row again.
  if (afterRowId) {
    sql += joint;
    sql += table.rowId + " >= ?";
  }
  // Without the ORDER BY, LIMIT 1 could return any matching row instead of the one with the lowest
  // id.
  sql += " ORDER BY " + table.rowId + " LIMIT 1";
  return sql;
}

std::string SelectByRowId(const TableShape& table) {
  return "SELECT " + RowColumns(table) + " FROM " + table.quotedTable + " WHERE " + table.rowId +
         " = ?";
}

std::string InsertRow(const TableShape& table, const std::vector<int>& setColumns) {
  std::string sql = "INSERT INTO " + table.quotedTable;
  // An empty column list with empty VALUES is not accepted by SQLite or PostgreSQL, so a row with
  // no field set needs this form.
  if (setColumns.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    std::string names;
    std::string values;
    for (std::size_t i = 0; i < setColumns.size(); ++i) {
      if (i > 0) {
        names += ", ";
        values += ", ";
      }
      names += QuoteIdentifier(table.columns[setColumns[i]]);
      values += "?";
    }
    sql += " (" + names + ") VALUES (" + values + ")";
  }
  return sql + " RETURNING " + RowColumns(table);
}

std::string UpdateRow(const TableShape& table, const std::vector<int>& setColumns) {
  std::string sql = "UPDATE " + table.quotedTable + " SET ";
  for (std::size_t i = 0; i < setColumns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(table.columns[setColumns[i]]) + " = ?";
  }
  // For setColumns {0, 2} the values are parameters 1 and 2 and the row id is parameter 3.
  sql += " WHERE " + table.rowId + " = ?";
  return sql + " RETURNING " + RowColumns(table);
}

std::string CreateTextTable(std::string_view table, const std::vector<std::string>& columns,
                            const std::vector<std::string>& unique,
                            std::string_view rowIdDefinition) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(table) + " (";
  if (!rowIdDefinition.empty()) {
    sql += rowIdDefinition;
    sql += ", ";
  }
  // Needs at least one column, or the comma after the row-id definition would be left dangling;
  // _AdoCreateTextTable refuses an empty list.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(columns[i]) + " TEXT";
  }
  // One constraint covers the combination: with unique a, b, two rows may share a as long as b
  // differs.
  if (!unique.empty()) {
    sql += ", UNIQUE (";
    for (std::size_t i = 0; i < unique.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += QuoteIdentifier(unique[i]);
    }
    sql += ")";
  }
  return sql + ")";
}

}  // namespace qirra::ado
