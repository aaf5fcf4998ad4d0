/*
 * Makes and removes test folders, writes and reads files, and swaps environment variables for a
 * scope. Paths stay byte strings and pass through FsPath where the standard library needs them.
 * Failing to make a folder or write a file throws, while a failed removal is ignored.
 */
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qirra/os.h"
#if defined(_WIN32)
#include "qirra/wide_text.h"
#endif

namespace zandrik::testing {
namespace {

// `path` (code page 936 bytes) for std::filesystem and the streams, which on Windows would
// read a narrow name in the C run-time's own code page instead.
std::filesystem::path FsPath(const std::string& path) {
#if defined(_WIN32)
  std::wstring wide;
  if (qirra::ToWide(path, wide)) return std::filesystem::path(wide);
#endif
  return std::filesystem::path(path);
}

}  // namespace

TempDir::TempDir() : path_(qirra::os::MakeTempFolder("zandrik-test-")) {
  // A constructor that throws runs no destructor, so remove_all is not reached with an empty path.
  if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which in a destructor would end
  // the process.
  std::filesystem::remove_all(FsPath(path_), ec);
}

std::string TempDir::File(std::string_view name) const { return qirra::os::Join(path_, name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string full = File(name);
  std::filesystem::create_directories(FsPath(full).parent_path());
  // Binary mode keeps "\n" from becoming "\r\n" on Windows.
  std::ofstream out(FsPath(full), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open too, as the stream then stays failed through write.
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string NativePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = qirra::os::Separator();
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  std::optional<std::string> old = qirra::os::GetEnv(name);
  // Keeps a variable that was unset apart from one that was set but empty; the destructor unsets
  // the former again.
  hadOld_ = old.has_value();
  if (hadOld_) old_ = *old;
  qirra::os::SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() { qirra::os::SetEnv(name_.c_str(), hadOld_ ? old_.c_str() : nullptr); }

}  // namespace zandrik::testing
