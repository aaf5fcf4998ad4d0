// Typed calls to the settings reader. Texts are NUL-terminated code page 936 bytes; null
// reads as "". A missing file, section or key gives `defaultValue`; nothing throws but
// memory exhaustion.
#pragma once

#include "qirra/cstring.h"

namespace zandrik {

CString ReadProfileString(const char* section, const char* key, const char* defaultValue,
                          const char* file);

}  // namespace zandrik
