// What doctor warns about: who besides the hosts and the administrators can change the
// permissions of the data source that the hosts use (sqlite_trust.h for an SQLite file;
// login_privileges.h for a PostgreSQL login).
#pragma once

#include <vector>

#include "setup_check.h"

namespace zandrik::cli {

std::vector<Problem> TrustWarnings(const SetupFindings& f);

}  // namespace zandrik::cli
