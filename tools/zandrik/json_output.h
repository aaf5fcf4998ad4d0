// JSON on stdout for scripts: every --json of the tool prints through here, so that each shape
// is written the same way (UTF-8; bytes that are no UTF-8 become U+FFFD instead of failing).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zandrik::cli {

// `value` as one indented document and a line end.
void PrintJson(const nlohmann::json& value);

// `value` on one line, with its line end, for output read line by line.
std::string JsonLine(const nlohmann::json& value);

// A function of the table as JSON: {plugin, menu, menu_text}. "menu" is a number in every shape
// of the tool; a MENUID text that is no menu ID as 'zandrik check' takes it ("07", "x") gives
// null there, and "menu_text" holds the text as stored.
nlohmann::json FunctionJson(const std::string& plugin, const std::string& menuText);

}  // namespace zandrik::cli
