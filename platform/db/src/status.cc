/*
 * Gives each named Status a fixed lower-case word, as a string literal that the caller does not
 * free.
 */
#include "qirra/db.h"

namespace qirra::db {

const char* StatusName(Status status) noexcept {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kRow:
      return "row";
    case Status::kDone:
      return "done";
    case Status::kBusy:
      return "busy";
    case Status::kConstraint:
      return "constraint";
    case Status::kReadOnly:
      return "read-only";
    case Status::kNoTable:
      return "no-table";
    case Status::kCantOpen:
      return "cant-open";
    case Status::kBroken:
      return "broken";
    case Status::kError:
      return "error";
  }
  // Reached only by a value that no case names, such as an integer cast to Status.
  return "error";
}

}  // namespace qirra::db
