#include <string_view>

#include "qirra/ini.h"
#include "qirra/xelt.h"

namespace {

std::string_view OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// As Windows does, the default loses its trailing spaces (spaces only, not other white
// space).
CString DefaultValue(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return CString(text);
}

}  // namespace

CString _Xelt_GetProfileString(const char* section, const char* key, const char* defaultValue,
                               const char* file) {
  auto document = qirra::ini::Load(qirra::ini::ResolvePath(OrEmpty(file)));
  if (document != nullptr) {
    if (const std::string* value = document->Find(OrEmpty(section), OrEmpty(key)))
      return CString(std::string_view(*value));
  }
  return DefaultValue(OrEmpty(defaultValue));
}
