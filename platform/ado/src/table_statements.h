// The statements that a table handle prepared on its connection, each for the shape it serves:
// selections by their filter's columns, the columns read and whether they start after a row
// id; inserts and updates by the columns they set; the read of a row by its id. The
// statements are the connection's (valid while it lives): forget them before it goes back to
// the pool, or hand them on only to a handle of the same connection. Internal to qirra_ado;
// one handle's, used by one thread.
#pragma once

#include <cstddef>
#include <vector>

#include "qirra/db.h"
#include "row_sql.h"

namespace qirra::ado {

class TableStatements {
 public:
  // Each is the statement kept for its shape, else prepared now on `connection` and kept;
  // null when it cannot be prepared.
  db::Statement* Select(db::Connection& connection, const TableShape& table,
                        const std::vector<int>& filterColumns, const std::vector<int>& projection,
                        bool afterRowId);
  db::Statement* Write(db::Connection& connection, const TableShape& table, bool update,
                       const std::vector<int>& setColumns);
  db::Statement* ByRowId(db::Connection& connection, const TableShape& table);

  void Clear();

 private:
  struct Prepared {
    std::vector<int> columns;
    db::Statement* statement;
  };
  struct PreparedSelect {
    std::vector<int> filter;
    std::vector<int> projection;
    bool afterRowId;  // bounded below by a row id (MoveNext), or the first row (Select)
    db::Statement* statement;
  };

  std::vector<PreparedSelect> selects_;
  std::size_t lastSelect_ = 0;  // the entry of selects_ used last
  std::vector<Prepared> inserts_;
  std::vector<Prepared> updates_;
  db::Statement* byRowId_ = nullptr;
};

}  // namespace qirra::ado
