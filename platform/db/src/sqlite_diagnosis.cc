// A look at an SQLite database file for diagnostics: what SQLite itself says when the file is
// opened, its schema read, its pages checked and a write tried and rolled back.
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "qirra/db.h"
#include "qirra/os.h"
#include "sqlite_backend.h"
#include "sqlite_file_name.h"
#include "sqlite_status.h"

namespace qirra::db {
namespace {

using detail::FaultFromSqlite;

// quick_check lists at most this many findings; the first few say enough.
constexpr int kCheckLines = 3;

class Look {
 public:
  ~Look() { sqlite3_close_v2(db_); }

  SqliteDiagnosis Run(const std::string& path, bool writeProbe, bool checkPages) {
    // Read and write, never created: a file that cannot be written is opened for reading, which
    // the write probe then tells.
    int rc = sqlite3_open_v2(detail::SqliteFileName(path).c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return Fault(SqliteFault::kCannotOpen, rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, detail::kSqliteBusyTimeoutMs);
    // Reading the schema is where a file that is no database shows.
    if ((rc = Exec("PRAGMA schema_version")) != SQLITE_OK) return Fault(FaultFromSqlite(rc), rc);
    SqliteDiagnosis checked = checkPages ? QuickCheck() : SqliteDiagnosis{};
    if (checked.fault != SqliteFault::kNone || !writeProbe) return checked;
    if (sqlite3_db_readonly(db_, "main") == 1)
      return {SqliteFault::kReadOnly, sqlite3_errstr(SQLITE_READONLY)};
    if ((rc = Exec("BEGIN IMMEDIATE")) != SQLITE_OK) return Fault(FaultFromSqlite(rc), rc);
    rc = Exec("CREATE TABLE main.qirra_write_probe (x)");
    SqliteDiagnosis result = rc == SQLITE_OK ? SqliteDiagnosis{} : Fault(FaultFromSqlite(rc), rc);
    if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    return result;
  }

 private:
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

  SqliteDiagnosis Fault(SqliteFault fault, int rc) const {
    return {fault, db_ != nullptr && sqlite3_extended_errcode(db_) == rc ? sqlite3_errmsg(db_)
                                                                         : sqlite3_errstr(rc)};
  }

  // The pages and indexes as SQLite checks them; its first findings, one line each.
  SqliteDiagnosis QuickCheck() {
    sqlite3_stmt* statement = nullptr;
    std::string sql = "PRAGMA quick_check(" + std::to_string(kCheckLines) + ")";
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) return Fault(FaultFromSqlite(rc), rc);
    std::string findings;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      std::string line = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      if (line == "ok") continue;
      // Findings come under a heading that names the database; only "main" is checked.
      constexpr std::string_view kHeading = "*** in database main ***\n";
      if (line.starts_with(kHeading)) line.erase(0, kHeading.size());
      for (char c : line) {
        if (c != '\n')
          findings += c;
        else
          findings += "; ";
      }
      findings += "; ";
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) return Fault(FaultFromSqlite(rc), rc);
    if (!findings.empty())
      return {SqliteFault::kCorrupted, findings.substr(0, findings.size() - 2)};
    return {};
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

SqliteDiagnosis DiagnoseSqlite(const std::string& path, bool writeProbe, bool checkPages) {
  std::string folder = os::FolderOf(path);
  if (!folder.empty() && os::KindAt(folder) != os::PathKind::kFolder)
    return {SqliteFault::kFolderMissing, "no such folder: " + folder};
  if (os::KindAt(path) == os::PathKind::kNothing)
    return {SqliteFault::kFileMissing, "no such file"};
  return Look().Run(path, writeProbe, checkPages);
}

}  // namespace qirra::db
