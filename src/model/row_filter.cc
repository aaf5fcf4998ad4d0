#include "model/row_filter.h"

#include "model/function_number.h"
#include "model/permission_table.h"

namespace zandrik {

namespace {

std::string_view CText(std::string_view value) { return value.substr(0, value.find('\0')); }

}  // namespace

void AppendQuoted(std::string& out, std::string_view value) {
  out += '\'';
  for (char c : CText(value)) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

void BuildRowFilter(std::string& out, std::string_view upperPluginName,
                    std::string_view menuIdText) {
  out.clear();
  out += kColumnPluginName;
  out += " = ";
  AppendQuoted(out, upperPluginName);
  out += " and ";
  out += kColumnMenuId;
  out += " = ";
  AppendQuoted(out, menuIdText);
}

void BuildRowFilter(std::string& out, std::string_view upperPluginName, std::int32_t menuId) {
  BuildRowFilter(out, upperPluginName, DecimalText(menuId).view());
}

}  // namespace zandrik
