#include "model/row_filter.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "model/byte_words.h"
#include "model/function_number.h"
#include "model/permission_table.h"

namespace zandrik {

namespace {

// The filter's constant pieces, put together once: a cached check builds a filter every time.
template <std::size_t N>
constexpr std::size_t Length(const char (&)[N]) {
  return N - 1;
}
// "PLUGINNAME = '" + plug-in + "' and MENUID = '" + menu + "'": the text after each column name,
// and the text between the plug-in's value and the second column name.
constexpr std::string_view kEqualsQuote = " = '";
constexpr std::string_view kQuoteAnd = "' and ";

struct Pieces {
  char head[Length(kColumnPluginName) + kEqualsQuote.size()];
  char middle[kQuoteAnd.size() + Length(kColumnMenuId) + kEqualsQuote.size()];
};

constexpr Pieces MakePieces() {
  Pieces pieces{};
  std::size_t at = 0;
  for (char c : std::string_view(kColumnPluginName)) pieces.head[at++] = c;
  for (char c : kEqualsQuote) pieces.head[at++] = c;
  at = 0;
  for (char c : kQuoteAnd) pieces.middle[at++] = c;
  for (char c : std::string_view(kColumnMenuId)) pieces.middle[at++] = c;
  for (char c : kEqualsQuote) pieces.middle[at++] = c;
  return pieces;
}

constexpr Pieces kPieces = MakePieces();

// `value` up to its first NUL, and how many quotes it holds.
std::string_view CTextCountingQuotes(std::string_view value, std::size_t& quotes) noexcept {
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= value.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word = words::Load(value.data() + i);
    std::uint64_t nuls = words::ZeroBytes(word);
    std::uint64_t quoteMarks = words::BytesEqualTo(word, '\'');
    if (nuls != 0) {
      std::size_t before = words::BytesBefore(nuls);
      // Counted only when there are quotes: a build for any x86-64 counts bits by a call.
      if (quoteMarks != 0)
        quotes += static_cast<std::size_t>(std::popcount(words::MarksBefore(quoteMarks, before)));
      return value.substr(0, i + before);
    }
    if (quoteMarks != 0) quotes += static_cast<std::size_t>(std::popcount(quoteMarks));
  }
  if (i == value.size()) return value;
  if (i == 0) {
    for (; i < value.size() && value[i] != '\0'; ++i) quotes += value[i] == '\'' ? 1 : 0;
    return value.substr(0, i);
  }
  // The last bytes, fewer than eight, as one word: the last eight bytes loaded, those already
  // looked at shifted out, and the bytes shifted in made 01 (neither NUL nor quote).
  std::size_t rest = value.size() - i;
  std::uint64_t word = words::Load(value.data() + value.size() - sizeof(std::uint64_t));
  std::uint64_t kept = (std::uint64_t{1} << (8 * rest)) - 1;
  word = (word >> (8 * (sizeof(std::uint64_t) - rest))) | (words::kOnes & ~kept);
  std::uint64_t nuls = words::ZeroBytes(word);
  std::uint64_t quoteMarks = words::BytesEqualTo(word, '\'');
  std::size_t before = nuls != 0 ? words::BytesBefore(nuls) : rest;
  if (quoteMarks != 0)
    quotes += static_cast<std::size_t>(std::popcount(words::MarksBefore(quoteMarks, before)));
  return value.substr(0, i + before);
}

// Writes `value`, which holds `quotes` quotes, at `to` with every quote doubled; gives the end
// of what was written.
char* CopyDoublingQuotes(char* to, std::string_view value, std::size_t quotes) noexcept {
  if (quotes == 0) {
    std::memcpy(to, value.data(), value.size());
    return to + value.size();
  }
  for (char c : value) {
    *to++ = c;
    if (c == '\'') *to++ = '\'';
  }
  return to;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view value) {
  std::size_t quotes = 0;
  value = CTextCountingQuotes(value, quotes);
  std::size_t at = out.size();
  // The 2 is for the enclosing quotes: O'Neil takes 6 + 1 + 2 = 9 bytes. Resizing may move the
  // buffer, so `value` must not point into `out`.
  out.resize(at + value.size() + quotes + 2);
  char* to = out.data() + at;
  *to++ = '\'';
  to = CopyDoublingQuotes(to, value, quotes);
  *to = '\'';
}

namespace {

// The filter of a name and a menu ID text already cut at their first NUL, holding the quotes
// counted.
void WriteRowFilter(std::string& out, std::string_view name, std::size_t nameQuotes,
                    std::string_view id, std::size_t idQuotes) {
  // Sized once and written in place, rather than appended piece by piece.
  out.resize(sizeof kPieces.head + name.size() + nameQuotes + sizeof kPieces.middle + id.size() +
             idQuotes + 1);
  char* to = out.data();
  std::memcpy(to, kPieces.head, sizeof kPieces.head);
  to = CopyDoublingQuotes(to + sizeof kPieces.head, name, nameQuotes);
  std::memcpy(to, kPieces.middle, sizeof kPieces.middle);
  to = CopyDoublingQuotes(to + sizeof kPieces.middle, id, idQuotes);
  *to = '\'';
}

}  // namespace

void BuildRowFilter(std::string& out, std::string_view upperPluginName,
                    std::string_view menuIdText) {
  std::size_t nameQuotes = 0;
  std::size_t idQuotes = 0;
  upperPluginName = CTextCountingQuotes(upperPluginName, nameQuotes);
  menuIdText = CTextCountingQuotes(menuIdText, idQuotes);
  WriteRowFilter(out, upperPluginName, nameQuotes, menuIdText, idQuotes);
}

void BuildRowFilter(std::string& out, std::string_view upperPluginName, std::int32_t menuId) {
  std::size_t nameQuotes = 0;
  upperPluginName = CTextCountingQuotes(upperPluginName, nameQuotes);
  // A number's text is a sign and digits: nothing in it to cut or to double.
  WriteRowFilter(out, upperPluginName, nameQuotes, DecimalText(menuId).view(), 0);
}

std::size_t WriteRowFilterUpperCasingAscii(char* out, std::size_t room,
                                           std::string_view pluginName, std::int32_t menuId) {
  const std::size_t n = pluginName.size();
  // The longest filter of this name ("-2147483648"); the name's last bytes are stored a word at
  // a time, past the name.
  const std::size_t longest = sizeof kPieces.head + n + sizeof kPieces.middle + 11 + 1;
  if (longest + kRowFilterSlack > room) return 0;
  char* to = out;
  std::memcpy(to, kPieces.head, sizeof kPieces.head);
  to += sizeof kPieces.head;
  // A word holds a byte that this path leaves to the general one: a non-ASCII byte (a lead
  // byte, whose trail byte is no letter to upper-case), a NUL (the value ends there) or a
  // quote (doubled).
  auto plain = [](std::uint64_t word) {
    return ((word & words::kTops) | words::ZeroBytes(word) | words::BytesEqualTo(word, '\'')) ==
           0;
  };
  const char* from = pluginName.data();
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= n; i += sizeof(std::uint64_t)) {
    std::uint64_t word = words::Load(from + i);
    if (!plain(word)) return 0;
    words::Store(to + i, words::UpperCaseAscii(word));
  }
  if (i < n) {
    // The last bytes, fewer than eight, as one word; the bytes past them made 01 (plain).
    std::size_t rest = n - i;
    std::uint64_t word = 0;
    if (i > 0)
      word = words::Load(from + n - sizeof word) >> (8 * (sizeof word - rest));
    else
      std::memcpy(&word, from, rest);
    std::uint64_t kept = (std::uint64_t{1} << (8 * rest)) - 1;
    if (!plain(word | (words::kOnes & ~kept))) return 0;
    words::Store(to + i, words::UpperCaseAscii(word));
  }
  to += n;
  std::memcpy(to, kPieces.middle, sizeof kPieces.middle);
  to += sizeof kPieces.middle;
  // The digits where they go: copied from elsewhere, each word read back would wait for the
  // narrower stores that wrote its bytes.
  to = std::to_chars(to, to + 11, menuId).ptr;
  *to++ = '\'';
  *to = '\0';
  return static_cast<std::size_t>(to - out);
}

}  // namespace zandrik
