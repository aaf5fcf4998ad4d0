// Copies of an SQLite database through SQLite's online backup API.
#include <sqlite3.h>

#include <string>

#include "qirra/db.h"
#include "sqlite_backend.h"
#include "sqlite_file_name.h"

namespace qirra::db {
namespace {

// A copy that other writers keep restarting is tried again this often before it gives up.
constexpr int kAttempts = 20;

std::string Reason(sqlite3* db, int rc) {
  return db != nullptr && sqlite3_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Opens `path` with `flags`; null, with `*problem` set, when that fails.
sqlite3* Open(const std::string& path, int flags, std::string* problem) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(detail::SqliteFileName(path).c_str(), &db, flags | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    *problem = path + ": " + Reason(db, rc);
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, detail::kSqliteBusyTimeoutMs);
  return db;
}

}  // namespace

std::string BackupSqlite(const std::string& path, const std::string& target) {
  std::string problem;
  // Read and write, never created: a database in WAL mode is read through its shared index,
  // which a connection opened for reading only may not be able to set up.
  sqlite3* source = Open(path, SQLITE_OPEN_READWRITE, &problem);
  if (source == nullptr) return problem;
  sqlite3* copy = Open(target, SQLITE_OPEN_READWRITE, &problem);
  if (copy == nullptr) {
    sqlite3_close_v2(source);
    return problem;
  }
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (backup == nullptr) {
      rc = sqlite3_errcode(copy);
      problem = target + ": " + Reason(copy, rc);
      break;
    }
    // One step copies every page under one read snapshot of the source, which writers in WAL
    // mode do not wait for.
    rc = sqlite3_backup_step(backup, -1);
    int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) rc = finished;
    if (rc == SQLITE_OK) {
      problem.clear();
      break;
    }
    problem = Reason(copy, rc);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    sqlite3_sleep(100);
  }
  sqlite3_close_v2(copy);
  sqlite3_close_v2(source);
  return problem;
}

}  // namespace qirra::db
