#include <string>

#include "qirra/codepage.h"
#include "qirra/wide_text.h"
#include "sqlite_file_name.h"

namespace qirra::db::detail {

std::string SqliteFileName(const std::string& path) {
  // A path too long for the system's calls as it stands goes in its \\?\ form, which SQLite
  // hands on unchanged (and appends its -wal and -shm to).
  std::wstring wide;
  std::string systemPath;
  if (!ToWidePath(path, wide) || !FromWide(wide, systemPath)) return {};
  std::string utf8;
  Cp936ToUtf8(systemPath, utf8);  // empty when it is no code page 936 text
  return utf8;
}

}  // namespace qirra::db::detail
