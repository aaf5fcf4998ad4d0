/*
 * Converts between the caller's fixed-size record and the strings of a GroupRow, and between raw
 * bytes and hex text. Text leaves a record through ReadText and returns through WriteText, which
 * takes the field's size from its array type and hands over to WriteTextField. The reserved areas
 * are copied as raw bytes instead. FromHex only allocates the result and leaves the decoding to
 * BytesFromHex.
 */
#include "group_row.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qirra::wk {
namespace {

// The last byte is never examined: a 40-byte field without a NUL gives 39 bytes.
template <std::size_t N>
std::string ReadText(const char (&field)[N]) {
  static_assert(N > 1);
  const void* end = std::memchr(field, '\0', N - 1);
  std::size_t length = end != nullptr ? static_cast<const char*>(end) - field : N - 1;
  return std::string(field, length);
}

template <std::size_t N>
void WriteText(const std::string& text, char (&field)[N]) {
  WriteTextField(text, field, N);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

GroupRow RowFromRecord(const GroupInfo& record) {
  GroupRow row;
  row.name = ReadText(record.name);
  row.code = ReadText(record.code);
  row.workflowId = ReadText(record.workflowId);
  row.address = ReadText(record.address);
  row.extraText1 = ReadText(record.extraText1);
  row.extraText2 = ReadText(record.extraText2);
  row.level = record.level;
  row.groupType = record.groupType;
  // Assigned with an explicit length, so that NUL bytes inside the area are kept.
  row.reservedHead.assign(record.reservedHead, sizeof(record.reservedHead));
  row.reservedTail.assign(record.reservedTail, sizeof(record.reservedTail));
  return row;
}

void RecordFromRow(const GroupRow& row, GroupInfo* record) {
  // Zeroed first because the row's string may be shorter than the area; a longer one is cut by the
  // min below.
  std::memset(record->reservedHead, 0, sizeof(record->reservedHead));
  std::memcpy(record->reservedHead, row.reservedHead.data(),
              std::min(row.reservedHead.size(), sizeof(record->reservedHead)));
  WriteText(row.name, record->name);
  WriteText(row.code, record->code);
  WriteText(row.workflowId, record->workflowId);
  WriteText(row.address, record->address);
  WriteText(row.extraText1, record->extraText1);
  WriteText(row.extraText2, record->extraText2);
  record->level = row.level;
  record->groupType = row.groupType;
  std::memset(record->reservedTail, 0, sizeof(record->reservedTail));
  std::memcpy(record->reservedTail, row.reservedTail.data(),
              std::min(row.reservedTail.size(), sizeof(record->reservedTail)));
}

std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // The bytes are taken as unsigned so that the shift gives an index from 0 to 15 for values above
  // 0x7f as well: 0xa7 becomes "a7".
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0f]);
  }
  return hex;
}

void WriteTextField(std::string_view text, char* field, std::size_t size) noexcept {
  // `size` must be at least 1, since `size - 1` would wrap around at 0.
  std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memset(field, 0, size);
  if (length > 0) std::memcpy(field, text.data(), length);
}

std::string FromHex(std::string_view hex, std::size_t size) {
  std::string bytes(size, '\0');
  BytesFromHex(hex, bytes.data(), size);
  return bytes;
}

void BytesFromHex(std::string_view hex, char* bytes, std::size_t size) noexcept {
  std::memset(bytes, 0, size);
  // Stops at the shorter of the two and ignores an odd last digit: "4a7" into 3 bytes gives 4a 00
  // 00.
  for (std::size_t i = 0; i < size && 2 * i + 1 < hex.size(); ++i) {
    int high = HexDigit(hex[2 * i]);
    int low = HexDigit(hex[2 * i + 1]);
    // One bad digit discards the bytes already decoded, so the result is never partly decoded
    // garbage: "4azz" gives only zeros.
    if (high < 0 || low < 0) {
      std::memset(bytes, 0, size);
      return;
    }
    bytes[i] = static_cast<char>(high << 4 | low);
  }
}

}  // namespace qirra::wk
