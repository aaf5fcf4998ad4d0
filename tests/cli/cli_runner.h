// Running a program as a user runs it: a child process with its own arguments, working
// directory, environment and standard input, whose exit status, stdout and stderr are
// collected whole.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zandrik::testing {

struct RunResult {
  int status = -1;  // the exit status; 128 + the signal when the child was killed
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;    // empty: the test's own
  std::string input;  // written to the child's stdin, which is then closed
  // Variables to set (a value) or to remove (nullopt), over the test's own environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

}  // namespace zandrik::testing
