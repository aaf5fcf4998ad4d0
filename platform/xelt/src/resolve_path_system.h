// What the rule of ResolvePath (resolve_path.cc) asks of the system. Internal to qirra_xelt;
// resolve_path_posix.cc and resolve_path_win.cc.
#pragma once

#include <string>
#include <string_view>

namespace qirra::ini::detail {

// True when `file` names its own folder (POSIX: holds '/'; Windows: '\', '/' or a drive).
bool NamesAFolder(std::string_view file);
// True for a character that ends a folder's name.
bool IsSeparator(char c);
// The separator put between a folder and a file name.
char Separator();
// The value of QIRRA_CONFIG_DIR, or null.
const char* ConfigDirectory();
// The current directory into `out`, reusing its memory (a lookup asked at every call takes
// none once it has grown); empty when it cannot be told.
void CurrentDirectoryInto(std::string& out);

}  // namespace qirra::ini::detail
