#include "backends.h"

#include "sqlite_backend.h"

namespace qirra::db::detail {

std::unique_ptr<Connection> OpenConnection(const DataSource& source,
                                           const Credentials& /*credentials*/, OpenMode mode) {
  switch (source.driver) {
    case Driver::kSqlite:
      return OpenSqlite(source.path, mode, source.readOnly);
    case Driver::kPostgresql:
      return nullptr;  // no PostgreSQL backend is built yet
  }
  return nullptr;
}

}  // namespace qirra::db::detail
