#include "row_filter.h"

#include <cstring>

#include "same_bytes.h"
#include "sql_names.h"

namespace qirra::ado {
namespace {

constexpr bool IsSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool IsWordChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Appends the literal that starts at `pos` (after its opening quote) to `value`, undoubling
// quotes; `pos` then stands after its closing quote. False when it is not closed.
bool ReadLiteral(std::string_view text, std::size_t& pos, std::string& value) {
  for (;;) {
    const char* start = text.data() + pos;
    const void* quote = std::memchr(start, '\'', text.size() - pos);
    if (quote == nullptr) return false;  // unterminated
    auto length = static_cast<std::size_t>(static_cast<const char*>(quote) - start);
    value.append(start, length);
    pos += length + 1;
    if (pos == text.size() || text[pos] != '\'') return true;
    value += '\'';
    ++pos;
  }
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
    NextShapePiece().assign(text_, pieceStart_, pos_ - pieceStart_);
    if (!ReadLiteral(text_, pos_, NextValue())) return false;
    pieceStart_ = pos_;
    out_.columns.push_back(column);
    return true;
  }

 public:
  // The piece of the text after the last literal, which ends the shape.
  void EndShape() { NextShapePiece().assign(text_, pieceStart_, text_.size() - pieceStart_); }

 private:
  std::string& NextShapePiece() {
    std::size_t index = out_.columns.size();
    if (out_.shape.size() <= index) out_.shape.resize(index + 1);
    return out_.shape[index];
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
  std::size_t pieceStart_ = 0;
};

// Reads `text` as a filter of the shape that `out` holds; false when it has another shape.
// Every cached selection comes this way: the constant pieces are compared and the literals
// read in one pass over the text.
bool ParseWithShape(std::string_view text, RowFilter& out) {
  const std::size_t comparisons = out.shapeColumns.size();
  if (out.shape.size() <= comparisons || out.values.size() < comparisons) return false;
  std::size_t pos = 0;
  for (std::size_t i = 0;; ++i) {
    const std::string& piece = out.shape[i];
    if (text.size() - pos < piece.size() ||
        !SameBytes(text.data() + pos, piece.data(), piece.size()))
      return false;
    pos += piece.size();
    if (i == comparisons) break;
    std::string& value = out.values[i];
    value.clear();
    if (!ReadLiteral(text, pos, value)) return false;
  }
  if (pos != text.size()) return false;
  if (out.columns.size() != comparisons) out.columns.resize(comparisons);
  for (std::size_t i = 0; i < comparisons; ++i) out.columns[i] = out.shapeColumns[i];
  return true;
}

}  // namespace

bool ParseRowFilter(std::string_view text, const std::vector<std::string>& tableColumns,
                    RowFilter& out) {
  if (ParseWithShape(text, out)) return true;
  out.columns.clear();
  out.shapeColumns.clear();
  Parser parser(text, tableColumns, out);
  bool parsed = parser.Parse();
  if (parsed) {
    parser.EndShape();
    out.shapeColumns = out.columns;
  } else {
    out.columns.clear();
    out.shape.clear();
  }
  // Slots beyond the comparisons stay allocated for the next parse; only `columns` counts.
  return parsed;
}

}  // namespace qirra::ado
