// Names as SQL treats them. Internal to qirra_ado.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qirra::ado {

// [A-Za-z_][A-Za-z0-9_]*
bool IsIdentifier(std::string_view name) noexcept;

// SQL identifiers compare with ASCII letters folded byte by byte, as SQLite compares them.
bool SameName(std::string_view a, std::string_view b) noexcept;

// The index of `name` among `columns` by SameName, or -1.
int FindColumn(const std::vector<std::string>& columns, std::string_view name) noexcept;

}  // namespace qirra::ado
