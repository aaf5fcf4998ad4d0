// The function number of a menu entry: plug-in ID × 100000 + menu ID, computed modulo 2^32
// and read as a signed 32-bit number, and its text in decimal ("%d": a minus sign when
// negative, no leading zeros, "0" for zero). The same text is the WORKFLOWID of the entry's
// row and the workflowId of its menu node.
#pragma once

#include <cstdint>
#include <string_view>

#include "qirra/cstring.h"

namespace zandrik {

// The factor of the plug-in ID: each plug-in has this many menu IDs (0 to 99999) before its
// numbers reach into the next plug-in's.
inline constexpr std::int32_t kFunctionNumberFactor = 100000;

std::int32_t FunctionNumber(std::int32_t pluginId, std::int32_t menuId) noexcept;

// From the ID texts, each read by its decimal value.
std::int32_t FunctionNumber(std::string_view pluginIdText, std::string_view menuIdText) noexcept;

// The decimal text of a 32-bit number, kept in place (no memory is taken).
class DecimalText {
 public:
  explicit DecimalText(std::int32_t value) noexcept;
  std::string_view view() const noexcept { return {bytes_, length_}; }

 private:
  char bytes_[12];  // "-2147483648" and a terminator
  std::size_t length_;
};

// The decimal text of a function number as a CString.
CString FunctionNumberText(std::int32_t number);

}  // namespace zandrik
