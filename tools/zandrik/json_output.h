// JSON on stdout for scripts: every --json of the tool prints through here, so that each shape
// is written the same way (UTF-8; bytes that are no UTF-8 become U+FFFD instead of failing).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zandrik::cli {

// `value` as one indented document and a line end.
void PrintJson(const nlohmann::json& value);

// `value` on one line, with its line end, for output read line by line.
std::string JsonLine(const nlohmann::json& value);

}  // namespace zandrik::cli
