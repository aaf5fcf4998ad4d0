#include "qirra/db.h"

namespace qirra::db {

Statement::~Statement() = default;
Connection::~Connection() = default;

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace qirra::db
