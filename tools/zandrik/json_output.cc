/*
 * Turns a JSON value into text through one Dump, indented by two for PrintJson and with indent -1,
 * a single line, for JsonLine.
 */
#include "json_output.h"

#include <cstdio>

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

std::string JsonLine(const nlohmann::json& value) { return Dump(value, -1); }

}  // namespace zandrik::cli
