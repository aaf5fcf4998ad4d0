/*
 * Turns values into JSON text through one helper, which PrintJson uses indented and JsonLine
 * compact, and builds the JSON object for a function.
 */
#include "json_output.h"

#include <cstdio>

#include "user_id.h"

namespace zandrik::cli {

namespace {

std::string Dump(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

void PrintJson(const nlohmann::json& value) {
  std::string out = Dump(value, 2);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Indent -1 is the library's compact form and line breaks inside strings are escaped, so the
// closing newline is the only one.
std::string JsonLine(const nlohmann::json& value) { return Dump(value, -1); }

nlohmann::json FunctionJson(const std::string& plugin, const std::string& menuText) {
  nlohmann::json menu = nullptr;
  if (MenuIdProblem(menuText).empty()) menu = ParseMenuId(menuText);
  return {{"plugin", plugin}, {"menu", std::move(menu)}, {"menu_text", menuText}};
}

}  // namespace zandrik::cli
