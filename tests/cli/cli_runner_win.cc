// Child processes on Windows: CreateProcessW with the three standard streams on pipes. The
// arguments, folder and environment are UTF-8 here and UTF-16 for the child, as a console
// hands a program what is typed; the program gets its arguments back from its UTF-16
// command line. A child inherits only its own pipe ends: they are made inheritable just for
// the CreateProcessW call, which one lock keeps apart from another thread's start, so that no
// child holds another child's pipe open (its reader would never see the end).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "cli_runner.h"

namespace zandrik::testing {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) throw std::runtime_error("not UTF-8: " + utf8);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// One argument as the C run-time's parser reads it back (CommandLineToArgvW's rules):
// quoted when it holds a blank or a quote, backslashes doubled before a quote.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The test's environment with `options.env` applied, as CreateProcessW takes it: NAME=VALUE
// entries, each ended by a NUL, and one more NUL at the end.
std::wstring ChildEnvironment(const RunOptions& options) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* e = own; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring entry = e;
    // Entries such as "=C:=C:\\" name a drive's folder; their name starts after the '='.
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    bool replaced = false;
    for (const auto& [key, value] : options.env)
      replaced = replaced ||
                 CompareStringOrdinal(Wide(key).c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL;
    if (!replaced) block += entry + L'\0';
  }
  if (own != nullptr) FreeEnvironmentStringsW(own);
  for (const auto& [key, value] : options.env)
    if (value) block += Wide(key) + L"=" + Wide(*value) + L'\0';
  return block + L'\0';
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() {
    if (!CreatePipe(&read, &write, nullptr, 0)) throw std::runtime_error("CreatePipe failed");
  }
};

void CloseHandleOnce(HANDLE& h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

HANDLE Inheritable(HANDLE h) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    throw std::runtime_error("DuplicateHandle failed");
  return copy;
}

std::mutex startLock;

// Starts `program` with the pipes' ends as its stdin and stdout, and stderr when `err` is
// given (else the test's own); closes the child's ends here. The process handle is returned.
HANDLE Spawn(const std::string& program, const std::vector<std::string>& args,
             const RunOptions& options, Pipe& in, Pipe& out, Pipe* err, DWORD& id) {
  std::wstring commandLine = Quoted(Wide(program));
  for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));
  std::wstring environment = ChildEnvironment(options);
  std::wstring folder = Wide(options.cwd);

  PROCESS_INFORMATION process{};
  {
    std::lock_guard<std::mutex> lock(startLock);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(in.read);
    startup.hStdOutput = Inheritable(out.write);
    startup.hStdError = Inheritable(err != nullptr ? err->write : GetStdHandle(STD_ERROR_HANDLE));
    BOOL started = CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    CloseHandleOnce(startup.hStdInput);
    CloseHandleOnce(startup.hStdOutput);
    CloseHandleOnce(startup.hStdError);
    if (!started)
      throw std::runtime_error("cannot start " + program + " (error " +
                               std::to_string(GetLastError()) + ")");
  }
  CloseHandleOnce(process.hThread);
  CloseHandleOnce(in.read);
  CloseHandleOnce(out.write);
  if (err != nullptr) CloseHandleOnce(err->write);
  id = process.dwProcessId;
  return process.hProcess;
}

// Everything that `from` gives until its end, into `sink`.
void ReadAll(HANDLE from, std::string& sink) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

bool WriteAll(HANDLE to, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
    if (!WriteFile(to, text.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

int ExitStatus(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

}  // namespace

const ShellSpelling& Shell() {
  static const ShellSpelling spelling{"mkdir \"", "move \"", '"'};
  return spelling;
}

int RunInShell(const std::string& folder, const std::string& command) {
  // cmd.exe reads the rest of its command line as it stands; no Windows name holds a quote.
  std::wstring line = L"cmd.exe /d /c cd /d \"" + Wide(folder) + L"\" && " + Wide(command);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  CloseHandle(process.hThread);
  int status = ExitStatus(process.hProcess);
  CloseHandle(process.hProcess);
  return status;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  if (options.stderrTerminal) throw std::runtime_error("no pseudo-terminal on Windows");
  Pipe in, out, err;
  DWORD id = 0;
  HANDLE process = Spawn(program, args, options, in, out, &err, id);

  RunResult result;
  // A pipe has no poll here: the input is written and stderr read beside the read of stdout.
  std::thread writer([&] {
    WriteAll(in.write, options.input);
    CloseHandleOnce(in.write);
  });
  std::thread errors([&] { ReadAll(err.read, result.err); });
  ReadAll(out.read, result.out);
  errors.join();
  writer.join();
  CloseHandleOnce(out.read);
  CloseHandleOnce(err.read);
  result.status = ExitStatus(process);
  CloseHandle(process);
  return result;
}

// The child, its stdin, and its stdout as a thread of the CoProcess reads it (a pipe has no
// wait with a time limit here), with what no ReadLine took yet.
struct CoProcess::State {
  HANDLE process = nullptr;
  HANDLE in = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  std::string buffered;
  bool ended = false;
  std::thread reader;
  int status = -1;
};

CoProcess::CoProcess(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options)
    : state_(std::make_unique<State>()) {
  Pipe in, out;
  DWORD id = 0;
  state_->process = Spawn(program, args, options, in, out, nullptr, id);
  pid_ = static_cast<int>(id);
  state_->in = in.write;
  HANDLE from = out.read;
  state_->reader = std::thread([state = state_.get(), from] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      std::lock_guard<std::mutex> guard(state->lock);
      state->buffered.append(buffer, n);
      state->changed.notify_all();
    }
    CloseHandle(from);
    std::lock_guard<std::mutex> guard(state->lock);
    state->ended = true;
    state->changed.notify_all();
  });
}

CoProcess::~CoProcess() { Finish(); }

bool CoProcess::Write(const std::string& text) {
  return state_->in != nullptr && WriteAll(state_->in, text);
}

std::optional<std::string> CoProcess::ReadLine(int timeoutMs) {
  std::unique_lock<std::mutex> guard(state_->lock);
  std::string& buffered = state_->buffered;
  state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    return state_->ended || buffered.find('\n') != std::string::npos;
  });
  std::size_t end = buffered.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = buffered.substr(0, end);
  buffered.erase(0, end + 1);
  return line;
}

void CoProcess::Kill() {
  if (state_->process != nullptr) TerminateProcess(state_->process, kKilledStatus);
}

int CoProcess::Finish() {
  CloseHandleOnce(state_->in);
  if (state_->process != nullptr) {
    // What it still writes is kept for ReadLine; one that never ends is ended.
    if (WaitForSingleObject(state_->process, 30000) == WAIT_TIMEOUT)
      TerminateProcess(state_->process, kKilledStatus);
    state_->status = ExitStatus(state_->process);
    CloseHandleOnce(state_->process);
  }
  if (state_->reader.joinable()) state_->reader.join();
  return state_->status;
}

}  // namespace zandrik::testing
