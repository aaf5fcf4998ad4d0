// Windows only, for the platform's own *_win.cc files (not installed): code page 936 text
// to and from the UTF-16 that the system's wide functions (CreateFileW and the like) take.
// Both answer false, with `out` empty, for text that the other side cannot hold exactly.
#pragma once

#include <string>
#include <string_view>

#include "qirra/types.h"

namespace qirra {

QIRRA_AFX_API bool ToWide(std::string_view cp936, std::wstring& out);
QIRRA_AFX_API bool FromWide(std::wstring_view wide, std::string& cp936);

// A path for the system's wide file functions: ToWide, and a path too long for them as it
// stands (MAX_PATH - 12 characters and more) in the \\?\ form that they take up to 32767
// characters long: made absolute, '/' turned into '\\', "." and ".." resolved, prefixed with
// \\?\ (\\?\UNC\ for \\server\share). False only for text that is no code page 936.
QIRRA_AFX_API bool ToWidePath(std::string_view cp936Path, std::wstring& out);

}  // namespace qirra
