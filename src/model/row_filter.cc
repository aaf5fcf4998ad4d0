#include "model/row_filter.h"

#include "model/function_number.h"
#include "model/permission_table.h"

namespace zandrik {

namespace {

std::string_view CText(std::string_view value) { return value.substr(0, value.find('\0')); }

}  // namespace

void AppendQuoted(std::string& out, std::string_view value) {
  value = CText(value);
  out += '\'';
  // Whole runs between quotes at a time: the filter is built at every cached check.
  for (std::size_t quote; (quote = value.find('\'')) != std::string_view::npos;) {
    out.append(value.substr(0, quote + 1));
    out += '\'';
    value.remove_prefix(quote + 1);
  }
  out.append(value);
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
