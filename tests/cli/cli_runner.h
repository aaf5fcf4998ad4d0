// Running a program as a user runs it: a child process with its own arguments, working
// directory, environment and standard input, whose exit status, stdout and stderr are
// collected whole. Text is UTF-8 (on Windows the arguments, folder and environment reach the
// child as UTF-16, as from a console). cli_runner_posix.cc or cli_runner_win.cc is built.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zandrik::testing {

struct RunResult {
  int status = -1;  // the exit status; on POSIX 128 + the signal when the child was killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;    // empty: the test's own
  std::string input;  // written to the child's stdin, which is then closed
  // Variables to set (a value) or to remove (nullopt), over the test's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // RunProgram: the child's stderr is a pseudo-terminal instead of a pipe, as when a person
  // runs it in a terminal; what it writes there (with the terminal's line ends, "\r\n") is
  // collected in RunResult::err all the same. POSIX only: on Windows RunProgram throws (a
  // console is tested by windows_console_test.sh).
  bool stderrTerminal = false;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// The commands of the system's usual shell that the tool's fixes name: how the one that makes
// a folder and the one that moves a file begin, up to the quote that opens their first path,
// and that quote: "mkdir -p '" and "mv '" with ' on POSIX, "mkdir \"" and "move \"" with " on
// Windows.
struct ShellSpelling {
  const char* makeFolder;
  const char* move;
  char quote;
};
const ShellSpelling& Shell();

// Runs `command` with the system's shell (sh, or cmd.exe on Windows) in `folder`: its exit
// status.
int RunInShell(const std::string& folder, const std::string& command);

// A program driven line by line, as a co-process: its stdin and stdout are pipes held by the
// test (stderr is inherited); options.input is not used. The destructor closes its input and
// waits for it.
class CoProcess {
 public:
  CoProcess(const std::string& program, const std::vector<std::string>& args,
            const RunOptions& options = {});
  ~CoProcess();
  CoProcess(const CoProcess&) = delete;
  CoProcess& operator=(const CoProcess&) = delete;

  // Writes `text` whole to the program's stdin; false when the program stopped reading.
  bool Write(const std::string& text);
  // The next line of its stdout without its line end, waiting at most `timeoutMs`; nullopt
  // when none came in time or the output ended.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Closes its stdin and waits for it to end: its exit status (128 + a signal).
  int Finish();
  // Ends it at once, as a crash or an administrator would (SIGKILL; TerminateProcess on
  // Windows); Finish() then gives kKilledStatus.
  void Kill();
  static constexpr int kKilledStatus = 128 + 9;

 private:
  struct State;  // the system's handles on the child and its pipes
  std::unique_ptr<State> state_;
  int pid_ = -1;
};

}  // namespace zandrik::testing
