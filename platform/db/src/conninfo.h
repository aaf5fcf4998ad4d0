// A look inside a PostgreSQL connection string (libpq's "keyword = value" form or its
// postgresql:// URI) for a password, which must never be written into the registry: the
// registry names an owner-only password file instead. Internal to qirra_db.
#pragma once

#include <string_view>

namespace qirra::db::detail {

enum class ConninfoVerdict {
  kAccepted,     // no password in it
  kHasPassword,  // a password or sslpassword keyword, or a password in the URI's user part
  kMalformed,    // not readable as libpq reads it, so it cannot be vouched for
};

ConninfoVerdict CheckConninfo(std::string_view conninfo);

}  // namespace qirra::db::detail
