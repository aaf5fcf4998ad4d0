// Whole decimal numbers from the command line: user ids and menu ids.
//
// These are stricter than the library's decimal value of a text (which reads "12abc" as 12):
// what a person types must be a number as a whole, so that a typo is refused instead of
// silently naming another user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qirra/types.h"

namespace zandrik::cli {

// An optional '-' and decimal digits, nothing else, within the signed 32-bit range.
std::optional<std::int32_t> ParseWholeInt32(std::string_view text);

// A user id: a whole decimal number from 1 to 2147483647. Throws a usage error (exit 2) that
// says why otherwise; 0 and negative ids are refused because only ids above 0 can be allowed.
AFX_LONG ParseUserId(std::string_view text);

// A menu ID as a check names it: a number from 0 to 2147483647 written as the catalogue should
// write it, without sign, blanks or leading zeros ("7", not "07" or " 7"), so that the one-shot
// check (which looks the text up as it stands) and the cached check (which writes the number)
// name the same row. MenuIdProblem says why `text` is none (without the "zandrik: " prefix),
// empty when it is one; ParseMenuId throws that as a usage error (exit 2).
std::string MenuIdProblem(std::string_view text);
std::int32_t ParseMenuId(std::string_view text);

}  // namespace zandrik::cli
