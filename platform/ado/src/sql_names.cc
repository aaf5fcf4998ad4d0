/*
 * Matches column names given by a caller against the table's own with a linear scan under ASCII
 * case folding, whatever the locale; a separate check admits only plain identifiers.
 */
#include "sql_names.h"

namespace qirra::ado {
namespace {

// Bytes outside A-Z pass unchanged, those of UTF-8 letters too, so "ID" matches "id" but "É" does
// not match "é".
constexpr char Fold(char c) noexcept { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

constexpr bool IsIdentifierStart(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

bool IsIdentifier(std::string_view name) noexcept {
  if (name.empty() || !IsIdentifierStart(name.front())) return false;
  for (char c : name)
    if (!IsIdentifierStart(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool SameName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // names are mostly written as the table spells them
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

int FindColumn(const std::vector<std::string>& columns, std::string_view name) noexcept {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (SameName(columns[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace qirra::ado
