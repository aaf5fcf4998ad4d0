// The tool's operating system on POSIX: arguments and paths are bytes as the terminal and the
// file system have them (UTF-8 on the systems the tool is used on), so nothing is converted.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_os.h"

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

namespace {

// `path` quoted for a POSIX shell, so that a command can be pasted as it stands.
std::string ShellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string MoveCommand(const std::string& from, const std::string& to) {
  return "mv " + ShellQuoted(from) + " " + ShellQuoted(to);
}

std::string MakeFolderCommand(const std::string& folder) {
  return "mkdir -p " + ShellQuoted(folder);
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

std::string DenyWriteCommand(const std::string& path) { return "chmod o-w " + ShellQuoted(path); }

std::filesystem::path FsPath(const std::string& path) { return path; }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace zandrik::cli::os
