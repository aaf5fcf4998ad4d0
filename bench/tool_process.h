// The tool as a benchmark runs it: a child process of the built `zandrik` with its stdin read
// from a file and its stdout given to a descriptor, in this process's environment (so it finds
// the installation's settings through QIRRA_CONFIG_DIR). POSIX only, where the tool is built.
#pragma once

#include <string>
#include <vector>

namespace zandrik::bench {

// Starts `zandrik ARGS...` with stdin from `inputPath` ("" for /dev/null) and stdout on
// `outputFd` (closed here once given; -1 for /dev/null), and returns the child's process id.
// Throws (Fail) when it cannot be started.
int StartTool(const std::vector<std::string>& args, const std::string& inputPath, int outputFd);

// Waits for the child: true when it exited with status 0.
bool ToolSucceeded(int child);

}  // namespace zandrik::bench
