/*
 * Sorts SQLite's result codes into three smaller sets: a Status, a failure cause and a diagnosis
 * fault. The low byte, SQLite's primary code, decides nearly everywhere; a moved database file is
 * told by its full extended code. The cause falls back on the Status translation to recognise a
 * missing table.
 */
#include "sqlite_status.h"

#include <sqlite3.h>

#include <string_view>

namespace qirra::db::detail {

Status StatusFromSqlite(int rc, const char* message) noexcept {
  switch (rc) {
    case SQLITE_OK:
      return Status::kOk;
    case SQLITE_ROW:
      return Status::kRow;
    case SQLITE_DONE:
      return Status::kDone;
    // The file was moved or replaced under an open connection: only a new one sees it.
    case SQLITE_READONLY_DBMOVED:
      return Status::kBroken;
  }
  // Extended codes keep the primary code in the low byte. SQLITE_READONLY_DBMOVED is 1032, and
  // 1032 & 0xFF is 8, SQLITE_READONLY, so it has to be caught before this switch.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Status::kBusy;
    case SQLITE_CONSTRAINT:
      return Status::kConstraint;
    case SQLITE_READONLY:
      return Status::kReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
      return Status::kCantOpen;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Status::kBroken;
    case SQLITE_ERROR: {
      // SQLite reports a missing table or column as plain SQLITE_ERROR, so only the text tells it
      // apart; without a message the result is kError.
      std::string_view text = message != nullptr ? message : "";
      if (text.starts_with("no such table") || text.starts_with("no such column"))
        return Status::kNoTable;
      return Status::kError;
    }
    default:
      return Status::kError;
  }
}

AfxDataFailure CauseFromSqlite(int rc, const char* message) noexcept {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return AfxDataFailure::kNone;
    case SQLITE_FULL:
      return AfxDataFailure::kDiskFull;
    case SQLITE_READONLY:
      return rc == SQLITE_READONLY_DBMOVED ? AfxDataFailure::kCantOpen : AfxDataFailure::kReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return AfxDataFailure::kCorrupt;
    case SQLITE_IOERR:
      return AfxDataFailure::kIoError;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return AfxDataFailure::kBusy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
      return AfxDataFailure::kCantOpen;
  }
  // Shares the message test above, so both translations agree on kNoTable.
  return StatusFromSqlite(rc, message) == Status::kNoTable ? AfxDataFailure::kNoTable
                                                           : AfxDataFailure::kOther;
}

SqliteFault FaultFromSqlite(int rc) noexcept {
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
      return SqliteFault::kNotADatabase;
    case SQLITE_CORRUPT:
      return SqliteFault::kCorrupted;
    case SQLITE_READONLY:
      return SqliteFault::kReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return SqliteFault::kBusy;
    default:
      // Codes not listed land here, even SQLITE_OK, so pass failures only.
      return SqliteFault::kCannotOpen;
  }
}

}  // namespace qirra::db::detail
