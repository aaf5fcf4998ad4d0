// The settings reader: INI-style profile strings, read the way Windows' profile functions
// read them (see qirra/ini.h for the rules).
//
// `file` is a bare file name, looked for in the directory named by $QIRRA_CONFIG_DIR, else in
// the current directory; a name with a directory part is used as given. Null arguments read
// as "". The result is a new CString: the value, or `defaultValue` without its trailing
// spaces when the file, the section or the key is missing. Safe to call from many threads.
#pragma once

#include "qirra/cstring.h"

QIRRA_XELT_API CString _Xelt_GetProfileString(const char* section, const char* key,
                                              const char* defaultValue, const char* file);
