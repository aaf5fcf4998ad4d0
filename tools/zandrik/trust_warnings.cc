#include "trust_warnings.h"

#include "config/data_source.h"
#include "sqlite_trust.h"

namespace zandrik::cli {

std::vector<Problem> TrustWarnings(const SetupFindings& f,
                                   const std::optional<LoginPrivileges>& privileges) {
  if (!f.source || !f.databaseFound) return {};
  if (f.source->driver == qirra::db::Driver::kSqlite) return SqliteTrustWarnings(f.source->path);
  if (!privileges || DataSourceNameOverride() != nullptr) return {};
  return HostLoginWarnings(*privileges, *f.source, *f.dsn);
}

}  // namespace zandrik::cli
