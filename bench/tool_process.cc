/*
 * Starts a child with posix_spawnp and returns at once, so starting and waiting are separate steps
 * joined only by the process id. Each child is to be waited for once, as the wait also reaps it.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "installation.h"

extern char** environ;

namespace zandrik::bench {

int StartProcess(const std::vector<std::string>& args, const std::string& inputPath, int outputFd,
                 const std::vector<std::string>& env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, STDIN_FILENO, inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY, 0);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, outputFd);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // posix_spawnp wants non-const char pointers, so they point into copies, which must stay
  // unchanged until it returns.
  std::vector<std::string> words = args;
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  std::vector<std::string> added = env;
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  for (std::string& e : added) environment.push_back(e.data());
  environment.push_back(nullptr);
  pid_t child = 0;
  int spawned =
      posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own duplicate. Closing ours before Fail can throw avoids a leak and lets a
  // pipe's reader see end of file.
  if (outputFd >= 0) close(outputFd);
  if (spawned != 0) Fail("cannot start " + args[0]);
  return child;
}

int ExitStatus(int child) {
  int status = 0;
  // A signal handler may interrupt the wait with the child still unreaped, so wait again.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; death by SIGKILL gives 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int StartTool(const std::vector<std::string>& args, const std::string& inputPath, int outputFd) {
  std::vector<std::string> words{ZANDRIK_BENCH_CLI};
  words.insert(words.end(), args.begin(), args.end());
  return StartProcess(words, inputPath, outputFd);
}

bool ToolSucceeded(int child) { return ExitStatus(child) == 0; }

}  // namespace zandrik::bench
