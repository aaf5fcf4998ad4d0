#include "row_filter.h"

#include "sql_names.h"

namespace qirra::ado {
namespace {

constexpr bool IsSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool IsWordChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

class Parser {
 public:
  Parser(std::string_view text, const std::vector<std::string>& tableColumns, RowFilter& out)
      : text_(text), tableColumns_(tableColumns), out_(out) {}

  bool Parse() {
    SkipSpace();
    if (AtEnd()) return true;
    for (;;) {
      if (!Comparison()) return false;
      SkipSpace();
      if (AtEnd()) return true;
      // "and" is a word of its own: "andX" is one identifier, and no keyword.
      if (!SameName(Word(), "and")) return false;
    }
  }

 private:
  bool AtEnd() const { return pos_ == text_.size(); }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }

  // The maximal run of identifier characters at the position, consumed.
  std::string_view Word() {
    std::size_t start = pos_;
    while (!AtEnd() && IsWordChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  bool Comparison() {
    SkipSpace();
    std::string_view name = Word();
    if (!IsIdentifier(name)) return false;
    int column = FindColumn(tableColumns_, name);
    if (column < 0) return false;
    SkipSpace();
    if (AtEnd() || text_[pos_] != '=') return false;
    ++pos_;
    SkipSpace();
    if (AtEnd() || text_[pos_] != '\'') return false;
    ++pos_;
    std::string& value = NextValue();
    for (;;) {
      std::size_t quote = text_.find('\'', pos_);
      if (quote == std::string_view::npos) return false;  // unterminated
      value.append(text_, pos_, quote - pos_);
      pos_ = quote + 1;
      if (AtEnd() || text_[pos_] != '\'') break;
      value += '\'';
      ++pos_;
    }
    out_.columns.push_back(column);
    return true;
  }

  // The next value slot, emptied; slots keep their storage from earlier parses.
  std::string& NextValue() {
    std::size_t index = out_.columns.size();
    if (index == out_.values.size()) out_.values.emplace_back();
    out_.values[index].clear();
    return out_.values[index];
  }

  std::string_view text_;
  const std::vector<std::string>& tableColumns_;
  RowFilter& out_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ParseRowFilter(std::string_view text, const std::vector<std::string>& tableColumns,
                    RowFilter& out) {
  out.columns.clear();
  bool parsed = Parser(text, tableColumns, out).Parse();
  if (!parsed) out.columns.clear();
  // Slots beyond the comparisons stay allocated for the next parse; only `columns` counts.
  return parsed;
}

}  // namespace qirra::ado
