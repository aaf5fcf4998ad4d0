// A build without the PostgreSQL backend (ZANDRIK_WITH_POSTGRESQL=OFF): a PostgreSQL data
// source opens nothing, and the problem says why.
#include "postgres_backend.h"

namespace qirra::db::detail {

std::unique_ptr<Connection> OpenPostgres(const DataSource& /*source*/,
                                         const Credentials& /*credentials*/, std::string* problem) {
  if (problem != nullptr) *problem = kNoPostgresBackend;
  return nullptr;
}

}  // namespace qirra::db::detail

namespace qirra::db {

std::uint64_t ServerRoundTrips() noexcept { return 0; }
std::string LibpqVersion() { return "none (built without PostgreSQL)"; }
void ForgetStalledServers() {}
std::string PasswordVerifier(Connection& /*connection*/, const std::string& /*role*/,
                             const std::string& /*password*/) {
  return {};
}

}  // namespace qirra::db
