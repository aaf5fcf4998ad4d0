// The per-connection cache of prepared statements that every backend keeps, keyed by the SQL
// text and looked up without copying it. Internal to qirra_db.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qirra::db::detail {

struct SqlTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

template <typename StatementType>
using StatementCache =
    std::unordered_map<std::string, std::unique_ptr<StatementType>, SqlTextHash, std::equal_to<>>;

// True when `sql` holds nothing but white space: no statement at all.
inline bool IsBlankSql(std::string_view sql) noexcept {
  for (char c : sql)
    if (!(c == ' ' || (c >= '\t' && c <= '\r'))) return false;
  return true;
}

}  // namespace qirra::db::detail
