/*
 * Passes a settings lookup straight to the profile reader and returns its answer unchanged.
 */
#include "bindings/settings.h"

#include "qirra/xelt.h"

namespace zandrik {

CString ReadProfileString(const char* section, const char* key, const char* defaultValue,
                          const char* file) {
  return _Xelt_GetProfileString(section, key, defaultValue, file);
}

}  // namespace zandrik
