#include "qirra/codepage.h"
#include "registry_path.h"

namespace qirra::db::detail {

std::optional<std::string> PathFromRegistry(std::string_view written, bool* utf8) {
  *utf8 = false;
  bool ascii = true;
  for (char c : written) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(written);
  std::string out;
  // Valid UTF-8 is what setup wrote before: kept as it stands.
  std::string wide;
  if (ConvertEncoding(written, Encoding::kUtf8, Encoding::kUtf16Le, wide)) {
    *utf8 = true;
    return std::string(written);
  }
  if (!Cp936ToUtf8(written, out)) return std::nullopt;
  return out;
}

}  // namespace qirra::db::detail
