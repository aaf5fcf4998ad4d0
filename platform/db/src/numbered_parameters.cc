#include "numbered_parameters.h"

namespace qirra::db::detail {

std::string NumberParameters(std::string_view sql, int* count) {
  std::string out;
  out.reserve(sql.size() + 16);
  int parameters = 0;
  std::size_t i = 0;
  // Copies up to and including the `close` text that ends a quote or comment begun at
  // `from`; an unterminated one runs to the end, where the server will refuse it.
  auto copyThrough = [&](std::size_t from, std::string_view close) {
    std::size_t end = sql.find(close, from);
    end = end == std::string_view::npos ? sql.size() : end + close.size();
    out.append(sql, i, end - i);
    i = end;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A doubled quote inside reads as the end of one quoted run and the start of the next,
      // which copies the same bytes.
      copyThrough(i + 1, std::string_view(&sql[i], 1));
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      copyThrough(i + 2, "\n");
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      copyThrough(i + 2, "*/");
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++parameters);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  *count = parameters;
  return out;
}

}  // namespace qirra::db::detail
