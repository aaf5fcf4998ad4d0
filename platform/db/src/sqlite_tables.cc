// What tables an SQLite database file holds, read without writing anything: for the CLI's
// restore, which says what a store and a backup hold before it replaces one by the other.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "qirra/db.h"
#include "sqlite_backend.h"
#include "sqlite_file_name.h"

namespace qirra::db {
namespace {

class Reader {
 public:
  ~Reader() {
    sqlite3_finalize(statement_);
    sqlite3_close_v2(db_);
  }

  std::string Read(const std::string& path, std::vector<SqliteTableContent>& tables) {
    // Read and write, never created, as the backup opens it: a database in WAL mode is read
    // through its shared index. Nothing is written: no journal mode is set.
    int rc = sqlite3_open_v2(detail::SqliteFileName(path).c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return Reason(rc);
    sqlite3_busy_timeout(db_, detail::kSqliteBusyTimeoutMs);
    // One read transaction: the counts and columns are of one committed state.
    if ((rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK)
      return Reason(rc);
    for (SqliteTableContent& table : tables) {
      table.columns.clear();
      table.rows = 0;
      if (!Prepare("SELECT name FROM pragma_table_info(?1)")) return Reason(sqlite3_errcode(db_));
      sqlite3_bind_text(statement_, 1, table.name.data(), static_cast<int>(table.name.size()),
                        SQLITE_TRANSIENT);
      while ((rc = sqlite3_step(statement_)) == SQLITE_ROW)
        table.columns.emplace_back(
            reinterpret_cast<const char*>(sqlite3_column_text(statement_, 0)));
      if (rc != SQLITE_DONE) return Reason(rc);
      if (table.columns.empty()) continue;
      if (!Prepare("SELECT count(*) FROM " + QuoteIdentifier(table.name)))
        return Reason(sqlite3_errcode(db_));
      if ((rc = sqlite3_step(statement_)) != SQLITE_ROW) return Reason(rc);
      table.rows = sqlite3_column_int64(statement_, 0);
    }
    return {};
  }

 private:
  bool Prepare(const std::string& sql) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr) == SQLITE_OK;
  }

  std::string Reason(int rc) const {
    return db_ != nullptr && sqlite3_errcode(db_) == rc ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

std::string ReadSqliteTables(const std::string& path, std::vector<SqliteTableContent>& tables) {
  return Reader().Read(path, tables);
}

}  // namespace qirra::db
