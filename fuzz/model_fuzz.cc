// The model rules, each against an independent statement of it: the decimal value against the
// C library's strtoll (clamped to 32 bits), the decimal text against std::to_string, the
// function number against 64-bit arithmetic reduced modulo 2^32, upper-casing against the
// comparison without regard to case, and the record fields against their size.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "check.h"
#include "model/cp936_text.h"
#include "model/decimal_value.h"
#include "model/function_number.h"
#include "model/group_fields.h"
#include "model/row_filter.h"

namespace {

std::int32_t ReferenceDecimalValue(const std::string& text) {
  long long value = std::strtoll(text.c_str(), nullptr, 10);  // stops at a NUL, as the rule
  value = std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(value);
}

std::int32_t ReferenceFunctionNumber(std::int32_t pluginId, std::int32_t menuId) {
  auto wrapped = static_cast<std::uint32_t>(static_cast<std::int64_t>(pluginId) * 100000 +
                                            static_cast<std::int64_t>(menuId));
  return static_cast<std::int32_t>(wrapped);  // two's complement, as C++20 defines it
}

std::string Upper(std::string text) {
  zandrik::UpperCaseBytes(text.data(), text.size());
  return text;
}

void CheckCase(const std::string& a, const std::string& b) {
  std::string upperA = Upper(a);
  FUZZ_CHECK(Upper(upperA) == upperA);
  FUZZ_CHECK(upperA.size() == a.size());
  FUZZ_CHECK(zandrik::EqualIgnoringCase(a, upperA));
  FUZZ_CHECK(zandrik::EqualIgnoringCase(a, b) == zandrik::EqualIgnoringCase(b, a));
  FUZZ_CHECK(zandrik::EqualIgnoringCase(a, b) == (upperA == Upper(b)));
  // Only single-byte letters change: a byte after a lead byte is the lead's trail byte.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (zandrik::IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      FUZZ_CHECK(upperA[i] == a[i] && upperA[i + 1] == a[i + 1]);
      ++i;
    } else {
      FUZZ_CHECK(upperA[i] == (a[i] >= 'a' && a[i] <= 'z' ? a[i] - 'a' + 'A' : a[i]));
    }
  }
}

// A text goes in cut to the field less one byte; the rest of the field is zeroed, so the
// field is terminated and reads back as the text up to its first NUL.
void CheckField(const std::string& text) {
  char field[41];
  std::memset(field, 0x5A, sizeof field);
  zandrik::WriteField(field, text);
  std::size_t kept = std::min(text.size(), sizeof field - 1);
  FUZZ_CHECK(std::memcmp(field, text.data(), kept) == 0);
  for (std::size_t i = kept; i < sizeof field; ++i) FUZZ_CHECK(field[i] == '\0');
  FUZZ_CHECK(zandrik::ReadField(field) ==
             std::string_view(text).substr(0, kept).substr(0, text.substr(0, kept).find('\0')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string pluginText = input.ConsumeRandomLengthString(64);
  std::string menuText = input.ConsumeRandomLengthString(64);
  std::int32_t number = input.ConsumeIntegral<std::int32_t>();

  std::int32_t pluginId = zandrik::DecimalValue(pluginText);
  std::int32_t menuId = zandrik::DecimalValue(menuText);
  FUZZ_CHECK(pluginId == ReferenceDecimalValue(pluginText));
  FUZZ_CHECK(menuId == ReferenceDecimalValue(menuText));

  zandrik::DecimalText text(number);
  FUZZ_CHECK(text.view() == std::to_string(number));
  FUZZ_CHECK(zandrik::DecimalValue(text.view()) == number);
  FUZZ_CHECK(zandrik::FunctionNumberText(number).View() == text.view());

  std::int32_t functionNumber = zandrik::FunctionNumber(pluginText, menuText);
  FUZZ_CHECK(functionNumber == zandrik::FunctionNumber(pluginId, menuId));
  FUZZ_CHECK(functionNumber == ReferenceFunctionNumber(pluginId, menuId));

  std::string byNumber;
  std::string byText;
  zandrik::BuildRowFilter(byNumber, pluginText, number);
  zandrik::BuildRowFilter(byText, pluginText, std::string(text.view()));
  FUZZ_CHECK(byNumber == byText);

  CheckCase(pluginText, menuText);
  CheckField(pluginText);
  return 0;
}
