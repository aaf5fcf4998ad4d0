// Test helpers for file times, replacing files by rename and the current directory, on
// both systems.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace xelt_test {

#if defined(_WIN32)
// Windows keeps write times in 100 ns units since 1601.
constexpr long long kEpochDifference = 116444736000000000LL;

inline timespec MtimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    throw std::runtime_error("cannot stat " + path);
  long long ticks = (static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                     data.ftLastWriteTime.dwLowDateTime) -
                    kEpochDifference;
  return {static_cast<time_t>(ticks / 10000000), static_cast<long>(ticks % 10000000 * 100)};
}

inline void SetMtime(const std::string& path, timespec mtime) {
  long long ticks =
      static_cast<long long>(mtime.tv_sec) * 10000000 + mtime.tv_nsec / 100 + kEpochDifference;
  FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, &time, &time);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot set the times of " + path);
}
#else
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
#endif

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
  // std::filesystem's rename replaces an existing file on Windows too, as POSIX rename does.
  // There a reader that has the file open at that moment may refuse it: the writer tries
  // again, as Windows editors do.
  for (int attempt = 0;; ++attempt) {
    std::error_code error;
    std::filesystem::rename(temp, full, error);
    if (!error) break;
    if (attempt == 1000) throw std::runtime_error("rename failed: " + error.message());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
