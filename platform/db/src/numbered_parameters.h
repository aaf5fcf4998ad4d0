// The `?` parameters of the library's SQL as PostgreSQL's numbered `$1`, `$2`, ... Internal to
// qirra_db.
#pragma once

#include <string>
#include <string_view>

namespace qirra::db::detail {

// `sql` with each `?` that stands outside a quoted literal ('...'), a quoted identifier
// ("...") and a comment (-- to the line end, /* ... */) replaced by `$n`, n counting from 1
// in the order of the text; `*count` is set to the number of parameters. Quotes are doubled
// inside quotes (standard SQL; PostgreSQL's backslash escapes in E'...' are not used by the
// library's SQL).
std::string NumberParameters(std::string_view sql, int* count);

}  // namespace qirra::db::detail
