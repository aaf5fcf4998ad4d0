#include "qirra/codepage.h"
#include "sqlite_file_name.h"

namespace qirra::db::detail {

std::string SqliteFileName(const std::string& path) {
  std::string utf8;
  Cp936ToUtf8(path, utf8);  // empty when it is no code page 936 text
  return utf8;
}

}  // namespace qirra::db::detail
