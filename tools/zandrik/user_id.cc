#include "user_id.h"

#include <charconv>
#include <string>

#include "cli_error.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

bool AllDigits(std::string_view text) {
  // Makes a lone "-" fail too, as nothing is left after the sign.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::int32_t> ParseWholeInt32(std::string_view text) {
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (!AllDigits(digits)) return std::nullopt;
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

AFX_LONG ParseUserId(std::string_view text) {
  const std::string shown = "USER '" + Printable(text) + "'";
  constexpr char kRange[] = "give the user's id in the directory, a number from 1 to 2147483647";
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (!AllDigits(digits)) throw UsageError(shown + " is not a user id: " + kRange);

  std::optional<std::int32_t> value = ParseWholeInt32(text);
  // The digits have already passed, so an empty result here means overflow, as with 2147483648.
  if (!value) throw UsageError(shown + " is beyond the 32-bit user ids: " + kRange);
  if (*value <= 0) {
    throw UsageError(shown + " can never be allowed a function: the checks allow only user ids " +
                     "above 0; " + kRange);
  }
  return *value;
}

std::string MenuIdProblem(std::string_view text) {
  const std::string shown = "MENU '" + Printable(text) + "'";
  constexpr char kForm[] =
      "give the menu entry's ID as 'zandrik tree' shows it, a number from 0 to 2147483647 "
      "without sign, blanks or leading zeros";
  if (!AllDigits(text)) {
    return shown +
           (text.starts_with('-') && AllDigits(text.substr(1)) ? " is negative: "
                                                               : " is not a menu ID: ") +
           kForm;
  }
  if (text.size() > 1 && text.front() == '0') return shown + " has a leading zero: " + kForm;
  if (!ParseWholeInt32(text)) return shown + " is beyond the 32-bit menu IDs: " + kForm;
  return {};
}

std::int32_t ParseMenuId(std::string_view text) {
  std::string problem = MenuIdProblem(text);
  if (!problem.empty()) throw UsageError(problem);
  return *ParseWholeInt32(text);
}

}  // namespace zandrik::cli
