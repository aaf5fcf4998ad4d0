// Child processes as a benchmark runs them: the built `zandrik`, or a store's own client, with
// stdin read from a file and stdout given to a descriptor, in this process's environment (so
// the tool finds the installation's settings through QIRRA_CONFIG_DIR) with what a caller adds.
// POSIX only, where the tool is built.
#pragma once

#include <string>
#include <vector>

namespace zandrik::bench {

// Starts `args` (args[0] looked up on PATH when it holds no '/'), with `env` (NAME=VALUE) added
// to the environment, stdin from `inputPath` ("" for /dev/null) and stdout on `outputFd`
// (closed here once given; -1 for /dev/null), and returns the child's process id. Throws
// (Fail) when it cannot be started.
int StartProcess(const std::vector<std::string>& args, const std::string& inputPath, int outputFd,
                 const std::vector<std::string>& env = {});

// Waits for the child: its exit status, 128 when it did not exit (a signal ended it).
int ExitStatus(int child);

// StartProcess of `zandrik ARGS...`.
int StartTool(const std::vector<std::string>& args, const std::string& inputPath, int outputFd);

// Waits for the child: true when it exited with status 0.
bool ToolSucceeded(int child);

}  // namespace zandrik::bench
