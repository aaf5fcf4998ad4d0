/*
 * Finds a prepared statement by the column indexes it was built for, and prepares and keeps one on
 * the first request. Neither the table nor the connection is part of the key, so what is kept
 * holds for one connection and one table shape: Clear must come before use with another.
 */
#include "table_statements.h"

namespace qirra::ado {

db::Statement* TableStatements::Select(db::Connection& connection, const TableShape& table,
                                       const std::vector<int>& filterColumns,
                                       const std::vector<int>& projection, bool afterRowId) {
  auto fits = [&](const PreparedSelect& prepared) {
    // Order counts, since values are bound and read by position: filter columns {1, 2} and {2, 1}
    // get separate statements.
    return prepared.afterRowId == afterRowId && prepared.filter == filterColumns &&
           prepared.projection == projection;
  };
  // A handle mostly selects as it selected last.
  if (lastSelect_ < selects_.size() && fits(selects_[lastSelect_]))
    return selects_[lastSelect_].statement;
  for (std::size_t i = 0; i < selects_.size(); ++i) {
    if (fits(selects_[i])) {
      lastSelect_ = i;
      return selects_[i].statement;
    }
  }
  db::Statement* statement =
      connection.Prepare(SelectFrom(table, filterColumns, projection, afterRowId));
  // A failure is not kept, so the next call for this shape tries to prepare again.
  if (statement == nullptr) return nullptr;
  selects_.push_back({filterColumns, projection, afterRowId, statement});
  lastSelect_ = selects_.size() - 1;
  return statement;
}

db::Statement* TableStatements::Write(db::Connection& connection, const TableShape& table,
                                      bool update, const std::vector<int>& setColumns) {
  std::vector<Prepared>& cache = update ? updates_ : inserts_;
  for (const Prepared& prepared : cache)
    if (prepared.columns == setColumns) return prepared.statement;
  db::Statement* statement =
      connection.Prepare(update ? UpdateRow(table, setColumns) : InsertRow(table, setColumns));
  if (statement != nullptr) cache.push_back({setColumns, statement});
  return statement;
}

db::Statement* TableStatements::ByRowId(db::Connection& connection, const TableShape& table) {
  if (byRowId_ == nullptr) byRowId_ = connection.Prepare(SelectByRowId(table));
  return byRowId_;
}

// Forgets the pointers only; the statements themselves stay with the connection.
void TableStatements::Clear() {
  selects_.clear();
  lastSelect_ = 0;
  inserts_.clear();
  updates_.clear();
  byRowId_ = nullptr;
}

}  // namespace qirra::ado
