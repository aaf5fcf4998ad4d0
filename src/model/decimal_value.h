// The decimal value of a text: the one rule by which plug-in and menu IDs, WORKFLOWID and
// the workflowId of groups are read as numbers.
//
// Leading white space (space, tab, line feed, vertical tab, form feed, carriage return) is
// skipped, then an optional '+' or '-', then the decimal digits up to the first byte that is
// not one. No digits give 0. A value beyond the signed 32-bit range is clamped to its nearer
// end, so an overlong number never reads as a small one or as 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace zandrik {

std::int32_t DecimalValue(std::string_view text) noexcept;

}  // namespace zandrik
