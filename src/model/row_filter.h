// The row filter that selects a function's row of the permission table:
//
//   PLUGINNAME = 'NAME' and MENUID = 'ID'
//
// Each value stands between single quotes with every quote inside it doubled, so no value can
// end its literal early. Values are C text: a value stops at its first NUL byte.
//
// Text form: the menu id as the caller or the catalogue hands it over, unchanged. Number form:
// the menu id's decimal text. The plug-in name must already be upper-cased.
//
// The builders write into `out`, replacing its content and reusing its memory, so a caller
// that keeps one buffer builds filters without taking memory once it has grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zandrik {

void BuildRowFilter(std::string& out, std::string_view upperPluginName,
                    std::string_view menuIdText);
void BuildRowFilter(std::string& out, std::string_view upperPluginName, std::int32_t menuId);

// The number form for `pluginName` upper-cased as it is written, the text that BuildRowFilter
// writes for the upper-cased name, into `out` (`room` bytes) with its NUL: in one pass, for a
// name of ASCII bytes without a NUL or a quote (that of nearly every check). Gives its length;
// 0 (and `out` holding nothing usable) for any other name, which the caller upper-cases and
// hands to BuildRowFilter, and when `room` is shorter than the longest filter of the name (menu
// ID -2147483648) and kRowFilterSlack bytes.
inline constexpr std::size_t kRowFilterSlack = 16;
std::size_t WriteRowFilterUpperCasingAscii(char* out, std::size_t room,
                                           std::string_view pluginName, std::int32_t menuId);

// Appends `value` as a single-quoted text literal.
void AppendQuoted(std::string& out, std::string_view value);

}  // namespace zandrik
