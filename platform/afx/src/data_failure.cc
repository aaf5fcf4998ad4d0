/*
 * Remembers the latest data failure of the calling thread and turns a cause into fixed English
 * words. A noted cause replaces the one before it and stays until the same thread notes another or
 * clears it; reading it does not reset it.
 */
#include "qirra/data_failure.h"

namespace {
// One value per thread, so no lock is needed and one thread's failure is not seen by another.
thread_local AfxDataFailure t_last = AfxDataFailure::kNone;
}  // namespace

void AfxNoteDataFailure(AfxDataFailure cause) noexcept { t_last = cause; }

AfxDataFailure AfxLastDataFailure() noexcept { return t_last; }

void AfxClearDataFailure() noexcept { t_last = AfxDataFailure::kNone; }

const char* AfxDataFailureText(AfxDataFailure cause) noexcept {
  switch (cause) {
    case AfxDataFailure::kNone:
      return "";
    case AfxDataFailure::kDiskFull:
      return "disk full";
    case AfxDataFailure::kReadOnly:
      return "read-only";
    case AfxDataFailure::kCorrupt:
      return "database is corrupted";
    case AfxDataFailure::kServerGone:
      return "server stopped answering";
    case AfxDataFailure::kServerFull:
      return "the server has no free connection slots";
    case AfxDataFailure::kBusy:
      return "database is locked by another connection";
    case AfxDataFailure::kIoError:
      return "disk I/O error";
    case AfxDataFailure::kCantOpen:
      return "database cannot be opened";
    case AfxDataFailure::kLoginRefused:
      return "login refused";
    case AfxDataFailure::kNoTable:
      return "table missing";
    case AfxDataFailure::kNoPrivilege:
      return "the login lacks the privilege";
    case AfxDataFailure::kOther:
      return "database error";
  }
  // Reached only by a value outside the listed causes, which reads the same as kOther.
  return "database error";
}
