#include "trust_warnings.h"

#include "sqlite_trust.h"

namespace zandrik::cli {

std::vector<Problem> TrustWarnings(const SetupFindings& f) {
  if (!f.source || !f.databaseFound) return {};
  if (f.source->driver == qirra::db::Driver::kSqlite) return SqliteTrustWarnings(f.source->path);
  return {};
}

}  // namespace zandrik::cli
