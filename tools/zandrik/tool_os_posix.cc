// The tool's operating system on POSIX: arguments and paths are bytes as the terminal and the
// file system have them (UTF-8 on the systems the tool is used on), so nothing is converted.
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tool_os.h"

#include "qirra/codepage.h"

namespace zandrik::cli::os {

void PrepareStreams() {}

std::vector<std::string> Arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool InputWaits() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0;
}

long ReadInput(char* buffer, std::size_t size, std::string& error) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::strerror(errno);
    return static_cast<long>(n);
  }
}

std::string PathFromTerminal(std::string_view utf8, std::string_view) { return std::string(utf8); }

std::string ShownPath(std::string_view path) { return std::string(path); }

std::string MoveCommand(const std::string& from, const std::string& to) {
  return "mv " + QuotedPath(from) + " " + QuotedPath(to);
}

std::string MakeFolderCommand(const std::string& folder) {
  return "mkdir -p " + QuotedPath(folder);
}

// Quoted for a POSIX shell, so that a command can be pasted as it stands.
std::string QuotedPath(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool OthersMayWrite(const std::string& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec) return false;
  return (status.permissions() & std::filesystem::perms::others_write) !=
         std::filesystem::perms::none;
}

bool DenyWriteToOthers(const std::string& path) {
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove, ec);
  return !ec;
}

std::string DenyWriteCommand(const std::string& path) { return "chmod o-w " + QuotedPath(path); }

bool PathInCp936(const std::string& path, std::string& cp936) {
  return qirra::Utf8ToCp936(path, cp936);
}

std::string GenericPathText(const std::filesystem::path& relative) { return relative.string(); }

std::filesystem::path FsPath(const std::string& path) { return path; }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

std::string UserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr)
    return found->pw_name;
  return std::to_string(::geteuid());  // a user id without a name
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace zandrik::cli::os
