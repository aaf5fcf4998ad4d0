// What doctor warns about: who besides the hosts and the administrators can change the
// permissions of the data source that the hosts use (sqlite_trust.h for an SQLite file;
// login_privileges.h for a PostgreSQL login).
#pragma once

#include <optional>
#include <vector>

#include "login_privileges.h"
#include "setup_check.h"

namespace zandrik::cli {

// `privileges`: what the PostgreSQL login may do, when it could be asked. A login is warned
// about only on the data source that the hosts use, not on one that --dsn chose.
std::vector<Problem> TrustWarnings(const SetupFindings& f,
                                   const std::optional<LoginPrivileges>& privileges);

}  // namespace zandrik::cli
