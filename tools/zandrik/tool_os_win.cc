// The tool's operating system on Windows. Arguments come from the UTF-16 command line, so
// they do not depend on the ANSI code page; the standard streams are binary; a console is
// written and read in UTF-16, so that what the tool prints and what is typed are the same
// characters whatever the console's code pages. Paths are the platform's code page 936 text,
// converted to UTF-16 for std::filesystem.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "cli_error.h"
#include "qirra/codepage.h"
#include "qirra/wide_text.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli::os {

namespace {

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The number of bytes at the start of `bytes` that make whole UTF-8 characters: all of them
// unless the last character is cut short (its rest is still to come).
std::size_t WholeCharacters(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// A console is written in UTF-16 (WriteConsoleW), so that what it shows depends neither on
// its code page nor on how the C library cuts what it writes: the stream's descriptor is put
// on a pipe, and a thread hands what comes through to the console, whole characters at a
// time. Finish() flushes the stream and waits until everything is shown.
class ConsoleRelay {
 public:
  ConsoleRelay(std::FILE* stream, DWORD which) : stream_(stream) {
    HANDLE read = nullptr, write = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &console_,
                         0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !CreatePipe(&read, &write, nullptr, 0))
      return;
    int pipe = _open_osfhandle(reinterpret_cast<std::intptr_t>(write), _O_BINARY);
    std::fflush(stream_);
    if (pipe < 0 || _dup2(pipe, _fileno(stream_)) != 0) {
      // The stream stays on the console as it was.
      if (pipe >= 0) _close(pipe);
      CloseHandle(read);
      return;
    }
    _close(pipe);
    thread_ = std::thread([this, read] { Relay(read); });
  }

  void Finish() {
    if (!thread_.joinable()) return;
    std::fflush(stream_);
    _close(_fileno(stream_));  // the pipe's last writer: the thread sees its end
    thread_.join();
  }

 private:
  void Relay(HANDLE read) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    bool open = true;
    while (open) {
      open = ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0;
      if (open) pending.append(buffer, got);
      std::size_t whole = open ? WholeCharacters(pending) : pending.size();
      if (whole == 0) continue;
      int size = static_cast<int>(whole);
      int n = MultiByteToWideChar(CP_UTF8, 0, pending.data(), size, nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
      if (n > 0) MultiByteToWideChar(CP_UTF8, 0, pending.data(), size, wide.data(), n);
      for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        if (!WriteConsoleW(console_, wide.data() + done, want, &written, nullptr) || written == 0)
          break;
        done += written;
      }
      pending.erase(0, whole);
    }
    CloseHandle(read);
  }

  std::FILE* stream_;
  HANDLE console_ = nullptr;
  std::thread thread_;
};

ConsoleRelay* outputRelay = nullptr;
ConsoleRelay* errorRelay = nullptr;
bool stderrIsConsole = false;

void FinishRelays() {
  // stdout first: what the tool printed comes before its closing message on stderr.
  if (outputRelay != nullptr) outputRelay->Finish();
  if (errorRelay != nullptr) errorRelay->Finish();
}

// A high surrogate that ended one console read, kept for the next so that a character is
// never cut in two.
wchar_t pendingSurrogate = 0;

long ReadConsoleInput(HANDLE in, char* buffer, std::size_t size, std::string& error) {
  // A UTF-16 unit becomes at most three UTF-8 bytes (a pair, four for two units).
  wchar_t wide[4096];
  std::size_t room = std::min<std::size_t>(size / 3, sizeof wide / sizeof wide[0]);
  if (room < 2) room = 2;
  std::size_t have = 0;
  if (pendingSurrogate != 0) {
    wide[have++] = pendingSurrogate;
    pendingSurrogate = 0;
  }
  DWORD got = 0;
  if (!ReadConsoleW(in, wide + have, static_cast<DWORD>(room - have), &got, nullptr)) {
    error = "the console cannot be read (error " + std::to_string(GetLastError()) + ")";
    return -1;
  }
  have += got;
  // Ctrl+Z at the start of a line ends the input, as it does for a console program.
  std::wstring_view text(wide, have);
  std::size_t end = text.find(L'\x1a');
  if (end != std::wstring_view::npos) text = text.substr(0, end);
  if (text.empty()) return 0;
  if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
    pendingSurrogate = text.back();
    text.remove_suffix(1);
  }
  std::string utf8 = Utf8(text);
  std::memcpy(buffer, utf8.data(), utf8.size());
  return static_cast<long>(utf8.size());
}

}  // namespace

void PrepareStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  stderrIsConsole = IsConsole(STD_ERROR_HANDLE);
  // Never destroyed: they serve until the process exits, and are finished at its exit.
  if (IsConsole(STD_OUTPUT_HANDLE)) outputRelay = new ConsoleRelay(stdout, STD_OUTPUT_HANDLE);
  if (stderrIsConsole) errorRelay = new ConsoleRelay(stderr, STD_ERROR_HANDLE);
  if (outputRelay != nullptr || errorRelay != nullptr) std::atexit(FinishRelays);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) {
    // Never expected; the ANSI arguments (code page 936 on a Chinese system) are better than
    // none.
    for (int i = 0; i < argc; ++i) {
      std::string utf8;
      qirra::Cp936ToUtf8(argv[i], utf8, /*replace=*/true);
      arguments.push_back(utf8);
    }
    return arguments;
  }
  // As typed: the C run-time's argv may have expanded wildcards, the command line has not.
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool StderrIsTerminal() { return stderrIsConsole; }

bool InputWaits() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  switch (GetFileType(in)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer has gone answers with an error: its end is there.
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return true;
      return available > 0;
    }
    default:  // a console, where a person types and waits for each answer
      return false;
  }
}

long ReadInput(char* buffer, std::size_t size, std::string& error) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) return ReadConsoleInput(in, buffer, size, error);
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  if (ReadFile(in, buffer, want, &got, nullptr)) return static_cast<long>(got);
  DWORD code = GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
  error = "error " + std::to_string(code);
  return -1;
}

std::string PathFromTerminal(std::string_view utf8, std::string_view what) {
  std::string path;
  if (TryFromTerminal(utf8, path)) return path;
  throw UsageError(std::string(what) + " '" + Printable(utf8) +
                   "' is no name that this system's files can have here: give it in UTF-8 "
                   "and with characters that code page 936 (GBK) holds");
}

std::string ShownPath(std::string_view path) { return ToTerminal(path); }

// cmd.exe takes a name in double quotes; no Windows file name holds one.
std::string MoveCommand(const std::string& from, const std::string& to) {
  return "move " + QuotedPath(from) + " " + QuotedPath(to);
}

// cmd.exe's mkdir makes the folders above too.
std::string MakeFolderCommand(const std::string& folder) { return "mkdir " + QuotedPath(folder); }

// Built by appending: GCC 12 takes "\"" + temporary for an overlapping copy (-Wrestrict).
std::string QuotedPath(const std::string& path) {
  std::string quoted = "\"";
  quoted += ShownPath(path);
  quoted += '"';
  return quoted;
}

bool OthersMayWrite(const std::string& /*path*/) { return false; }

std::string DenyWriteCommand(const std::string& /*path*/) { return ""; }

bool DenyWriteToOthers(const std::string& /*path*/) { return true; }

bool PathInCp936(const std::string& path, std::string& cp936) {
  cp936 = path;
  return true;
}

std::string GenericPathText(const std::filesystem::path& relative) {
  return PathText(std::filesystem::path(relative.generic_wstring()));
}

std::filesystem::path FsPath(const std::string& path) {
  std::wstring wide;
  if (qirra::ToWide(path, wide)) return wide;
  // Not code page 936 text: each byte as one character, a name that the system finds nothing
  // under, never a different file.
  std::wstring bytes;
  for (char c : path) bytes += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return bytes;
}

std::string PathText(const std::filesystem::path& path) {
  std::string text;
  if (qirra::FromWide(path.native(), text)) return text;
  const std::wstring& wide = path.native();
  std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  qirra::ConvertEncoding(utf16, qirra::Encoding::kUtf16Le, qirra::Encoding::kCp936, text,
                         /*replace=*/true);
  return text;
}

std::string UserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  return GetUserNameW(name, &size) ? Utf8(name) : std::string();
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? Utf8(name) : std::string();
}

}  // namespace zandrik::cli::os
