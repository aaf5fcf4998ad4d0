// A group as the directory stores it, and its conversion from and to the caller's record.
//
// Reading a record never goes past a field: a text field gives at most its size less one
// byte, up to its first NUL, so a caller who filled a field to the brim is read bounded and
// the text always fits back with its terminator. Writing a record terminates every text
// field and zero-fills the rest of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qirra/wk.h"

namespace qirra::wk {

struct GroupRow {
  std::string name;
  std::string code;
  std::string workflowId;
  std::string address;
  std::string extraText1;
  std::string extraText2;
  std::int16_t level = 0;
  std::int16_t groupType = 0;
  std::string reservedHead;  // exactly sizeof(GroupInfo::reservedHead) bytes
  std::string reservedTail;  // exactly sizeof(GroupInfo::reservedTail) bytes

  bool operator==(const GroupRow&) const = default;
};

GroupRow RowFromRecord(const GroupInfo& record);
void RecordFromRow(const GroupRow& row, GroupInfo* record);

// Writes `text` into a record's text field of `size` bytes: cut to `size` less one byte,
// terminated, the rest zero-filled.
void WriteTextField(std::string_view text, char* field, std::size_t size) noexcept;

// Reserved bytes travel through the data source as lower-case hex text, two digits a byte,
// so they survive any driver byte for byte.
std::string ToHex(const std::string& bytes);
// `size` bytes decoded from `hex`; zero bytes where `hex` is short or not hex.
std::string FromHex(std::string_view hex, std::size_t size);
// The same into `size` bytes at `bytes`.
void BytesFromHex(std::string_view hex, char* bytes, std::size_t size) noexcept;

}  // namespace qirra::wk
