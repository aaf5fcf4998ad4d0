#include "schema.h"

namespace qirra::wk {

std::string_view SchemaFor(db::Driver driver) {
  switch (driver) {
    case db::Driver::kSqlite:
      return SqliteSchema();
    case db::Driver::kPostgresql:
      return PostgresSchema();
  }
  return {};
}

}  // namespace qirra::wk
