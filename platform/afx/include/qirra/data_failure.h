// Why the calling thread's last database operation failed, as the platform's data libraries
// note it (like a thread's last error code): each backend notes the cause where it translates
// its own error codes, so that a caller who saw an operation answer 0 can tell people why
// ("disk full") without knowing which database lies underneath.
//
// The note belongs to the calling thread, is overwritten by the next failure and stays until
// it is cleared; a success does not clear it. Never throws.
#pragma once

#include "qirra/export.h"
#include "qirra/types.h"

enum class AfxDataFailure {
  kNone,          // nothing noted since the last clear
  kDiskFull,      // the disk or the database is full
  kReadOnly,      // the database, its folder or the session cannot be written
  kCorrupt,       // the file is damaged or is no database
  kServerGone,    // the server closed the connection or stopped answering
  kServerFull,    // the server has no free connection slot (its max_connections are taken)
  kBusy,          // another connection held a lock past the wait
  kIoError,       // the operating system failed a read or write
  kCantOpen,      // the database cannot be opened or reached
  kLoginRefused,  // the server refused the login
  kNoTable,       // a table or column is missing
  kNoPrivilege,   // the login may not do this (PostgreSQL: insufficient privilege)
  kOther,
};

QIRRA_AFX_API void AfxNoteDataFailure(AfxDataFailure cause) noexcept;
QIRRA_AFX_API AfxDataFailure AfxLastDataFailure() noexcept;
QIRRA_AFX_API void AfxClearDataFailure() noexcept;

// The cause in a few words for people ("disk full", "read-only", "database is corrupted",
// "server stopped answering", ...); "" for kNone.
QIRRA_AFX_API const char* AfxDataFailureText(AfxDataFailure cause) noexcept;
