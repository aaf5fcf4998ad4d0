// Test support: a fresh temporary directory per test, files written into it, and an
// environment variable set for the test's duration.
#pragma once

#include <string>
#include <string_view>

namespace zandrik::testing {

// Creates a new directory below the system's folder for temporary files (qirra/os.h) and
// removes it, with everything in it, when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` in path(), joined with the system's separator
  std::string File(std::string_view name) const;
  // Writes `bytes` to File(name), creating parent directories; returns the full path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// `path`, written with '/', in the system's own spelling ('\' on Windows).
std::string NativePath(std::string path);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Sets (or, for null, unsets) an environment variable and restores it when destroyed.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_;
};

}  // namespace zandrik::testing
