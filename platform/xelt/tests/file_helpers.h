// Test helpers for file times, replacing files by rename and the current directory.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

namespace xelt_test {

inline timespec MtimeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st.st_mtim;
}

inline void SetMtime(const std::string& path, timespec mtime) {
  timespec times[2] = {mtime, mtime};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the times of " + path);
}

// A time well outside the window in which a freshly read file is not trusted.
inline timespec LongAgo() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec - 3600, 123456789};
}

// Writes `bytes` to a new file beside `name` and renames it over `name`, as an editor that
// saves safely does; returns the full path.
inline std::string ReplaceByRename(const zandrik::testing::TempDir& dir, const std::string& name,
                                   const std::string& bytes, const timespec* mtime = nullptr) {
  std::string temp = dir.Write(name + ".new", bytes);
  if (mtime != nullptr) SetMtime(temp, *mtime);
  std::string full = dir.File(name);
  if (std::rename(temp.c_str(), full.c_str()) != 0) throw std::runtime_error("rename failed");
  return full;
}

// Changes the current directory for the holder's lifetime.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir) {
    char* old = getcwd(nullptr, 0);
    if (old == nullptr) throw std::runtime_error("getcwd failed");
    old_ = old;
    free(old);
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
  }
  ~ScopedCurrentDir() { (void)chdir(old_.c_str()); }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::string old_;
};

}  // namespace xelt_test
