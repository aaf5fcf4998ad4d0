#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qirra/os.h"

namespace zandrik::testing {

TempDir::TempDir() : path_(qirra::os::MakeTempFolder("zandrik-test-")) {
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const { return qirra::os::Join(path_, name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = File(name);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  std::optional<std::string> old = qirra::os::GetEnv(name);
  hadOld_ = old.has_value();
  if (hadOld_) old_ = *old;
  qirra::os::SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() { qirra::os::SetEnv(name_.c_str(), hadOld_ ? old_.c_str() : nullptr); }

}  // namespace zandrik::testing
