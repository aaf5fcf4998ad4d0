/*
 * Reads ID texts as numbers, combines them in wrapping arithmetic and formats a number as decimal
 * text inside the object itself.
 */
#include "model/function_number.h"

#include <charconv>

#include "model/decimal_value.h"

namespace zandrik {

std::int32_t FunctionNumber(std::int32_t pluginId, std::int32_t menuId) noexcept {
  // Unsigned arithmetic wraps where signed arithmetic would overflow.
  std::uint32_t number =
      static_cast<std::uint32_t>(pluginId) * static_cast<std::uint32_t>(kFunctionNumberFactor) +
      static_cast<std::uint32_t>(menuId);
  return static_cast<std::int32_t>(number);
}

std::int32_t FunctionNumber(std::string_view pluginIdText, std::string_view menuIdText) noexcept {
  return FunctionNumber(DecimalValue(pluginIdText), DecimalValue(menuIdText));
}

DecimalText::DecimalText(std::int32_t value) noexcept {
  // The last byte is held back for the terminator. The longest value, -2147483648, takes 11
  // characters and exactly fills the rest, so the conversion cannot run out of room.
  std::to_chars_result result = std::to_chars(bytes_, bytes_ + sizeof bytes_ - 1, value);
  length_ = static_cast<std::size_t>(result.ptr - bytes_);
  bytes_[length_] = '\0';
}

CString FunctionNumberText(std::int32_t number) { return CString(DecimalText(number).view()); }

}  // namespace zandrik
