#include "diagnosis/failure_log.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "qirra/os.h"

namespace zandrik {

namespace {

constexpr char kLogVariable[] = "ZANDRIK_LOG";
constexpr char kStandardError[] = "stderr";

// The destination: empty for none, "stderr", or a file name.
const std::string& Destination() noexcept {
  static const std::string destination = [] {
    try {
      std::optional<std::string> value = qirra::os::GetEnv(kLogVariable);
      return value ? *value : std::string();
    } catch (...) {
      return std::string();
    }
  }();
  return destination;
}

std::mutex& LogMutex() noexcept {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

namespace detail {

std::atomic<int> g_failureLogState{0};

int ReadFailureLogState() noexcept {
  int state = Destination().empty() ? 1 : 2;
  g_failureLogState.store(state, std::memory_order_relaxed);
  return state;
}

}  // namespace detail

void WriteFailureLog(std::string_view line) noexcept {
  const std::string& destination = Destination();
  if (destination.empty()) return;
  try {
    std::string text = "zandrik: ";
    text.append(line);
    text += '\n';
    std::lock_guard<std::mutex> lock(LogMutex());
    if (destination == kStandardError) {
      std::fwrite(text.data(), 1, text.size(), stderr);
      std::fflush(stderr);
      return;
    }
    // Opened for each line, so that a rotated or removed log file is made again.
    std::FILE* file = std::fopen(destination.c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  } catch (...) {
    // A line that cannot be made (no memory) is not written.
  }
}

}  // namespace zandrik
