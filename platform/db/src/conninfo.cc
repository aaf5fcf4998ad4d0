// Follows libpq's reading of connection strings closely enough to find every keyword: in
// the keyword/value form a value may be quoted ('...' with backslash escapes) or bare (up to
// white space, backslash escapes); in the URI form keywords stand in the query and may be
// percent-encoded, and "user:password@" may precede the host.
#include "conninfo.h"

#include <optional>
#include <string>

namespace qirra::db::detail {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Keywords are matched without regard to case: libpq would reject "PASSWORD=" as unknown,
// but the password would still stand in the file.
bool IsPasswordKeyword(std::string_view keyword) {
  auto equals = [&](std::string_view name) {
    if (keyword.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (Lower(keyword[i]) != name[i]) return false;
    return true;
  };
  return equals("password") || equals("sslpassword");
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexValue(text[i + 1]);
    int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

ConninfoVerdict CheckUri(std::string_view rest) {
  std::size_t stop = rest.find_first_of("@/");
  if (stop != std::string_view::npos && rest[stop] == '@') {
    if (rest.substr(0, stop).find(':') != std::string_view::npos)
      return ConninfoVerdict::kHasPassword;
    rest.remove_prefix(stop + 1);
  }
  std::size_t query = rest.find('?');
  if (query == std::string_view::npos) return ConninfoVerdict::kAccepted;
  std::string_view params = rest.substr(query + 1);
  while (!params.empty()) {
    std::size_t amp = params.find('&');
    std::string_view param = params.substr(0, amp);
    params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    std::optional<std::string> keyword = PercentDecode(param.substr(0, param.find('=')));
    if (!keyword) return ConninfoVerdict::kMalformed;
    if (IsPasswordKeyword(*keyword)) return ConninfoVerdict::kHasPassword;
  }
  return ConninfoVerdict::kAccepted;
}

ConninfoVerdict CheckKeywordValues(std::string_view text) {
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  for (;;) {
    skipSpace();
    if (i == text.size()) return ConninfoVerdict::kAccepted;
    std::size_t start = i;
    while (i < text.size() && text[i] != '=' && !IsSpace(text[i])) ++i;
    std::string_view keyword = text.substr(start, i - start);
    skipSpace();
    if (i == text.size() || text[i] != '=') return ConninfoVerdict::kMalformed;
    if (IsPasswordKeyword(keyword)) return ConninfoVerdict::kHasPassword;
    ++i;
    skipSpace();
    if (i < text.size() && text[i] == '\'') {
      ++i;
      for (;;) {
        if (i == text.size()) return ConninfoVerdict::kMalformed;
        if (text[i] == '\\') {
          if (++i == text.size()) return ConninfoVerdict::kMalformed;
        } else if (text[i] == '\'') {
          ++i;
          break;
        }
        ++i;
      }
    } else {
      while (i < text.size() && !IsSpace(text[i])) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        ++i;
      }
    }
  }
}

}  // namespace

ConninfoVerdict CheckConninfo(std::string_view conninfo) {
  for (std::string_view scheme : {"postgresql://", "postgres://"})
    if (conninfo.substr(0, scheme.size()) == scheme)
      return CheckUri(conninfo.substr(scheme.size()));
  return CheckKeywordValues(conninfo);
}

}  // namespace qirra::db::detail
