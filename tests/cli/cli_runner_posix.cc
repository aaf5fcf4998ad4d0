/*
 * Starts child processes with fork and execve and talks to them over pipes. RunProgram feeds one
 * child its input, gathers both outputs until they end and then reaps it, while CoProcess keeps
 * the pipes open between calls. Both start through Spawn, which closes the child's ends in the
 * parent so that end of output can be seen. A descriptor of -1 means closed throughout, and the
 * loops use it to tell what is left to do.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace zandrik::testing {

namespace {

// The ends are not closed by a destructor. Whoever holds them calls CloseFd, or passes them on as
// CoProcess does.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the raw ends out of the new program. The copies made by dup2 do not
    // carry the flag, so only those survive. Without it a child would hold the write end of its
    // own stdin and never see it end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
  // A pseudo-terminal in its place: the child writes to its terminal end, the test reads the
  // other.
  static Pipe Terminal() {
    // The private constructor opens no pipe, so openpty has nothing to overwrite.
    Pipe pty(-1, -1);
    if (::openpty(&pty.read, &pty.write, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    ::fcntl(pty.read, F_SETFD, FD_CLOEXEC);
    ::fcntl(pty.write, F_SETFD, FD_CLOEXEC);
    return pty;
  }

 private:
  Pipe(int r, int w) : read(r), write(w) {}
};

// Takes the descriptor by reference and resets it, so a second call does nothing and cannot close
// a number that the system has since reused.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : options.env) replaced = replaced || key == name;
    // Inherited entries named in the options are dropped first, so a name never appears twice
    // through an override. With A=1 inherited, {"A", "2"} leaves just A=2, and {"A", nullopt}
    // leaves no A.
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : options.env)
    if (value) env.push_back(key + "=" + *value);
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. execve needs the
// closing null pointer.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `program` with the ends of the pipes as its stdin and stdout, and stderr when `err`
// is given (else it inherits the test's); closes the child's ends here.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const RunOptions& options, Pipe& in, Pipe& out, Pipe* err) {
  // By convention the first argument is the program itself. All strings are built before the fork,
  // so the child has only system calls left to make.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = ChildEnvironment(options);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(env);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in.read, STDIN_FILENO);
    ::dup2(out.write, STDOUT_FILENO);
    if (err != nullptr) ::dup2(err->write, STDERR_FILENO);
    // The folder changes before execve, so a relative program path is looked up from there. A
    // child that cannot enter the folder ends with 126, one that cannot start the program with
    // 127, and callers see these as its exit status. _exit leaves alone the stdio buffers copied
    // from the test.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argvPointers.data(), envPointers.data());
    ::_exit(127);
  }
  // While the test itself held a write end open, reading the child's output would never reach its
  // end.
  CloseFd(in.read);
  CloseFd(out.write);
  if (err != nullptr) CloseFd(err->write);
  return pid;
}

}  // namespace

const ShellSpelling& Shell() {
  static const ShellSpelling spelling{"mkdir -p '", "mv '", '\''};
  return spelling;
}

int RunInShell(const std::string& folder, const std::string& command) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds \' and
  // opens it again: it's becomes 'it'\''s'. The closing quote comes with the && below, which skips
  // the command when cd fails.
  for (char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  int status = std::system(("cd " + quoted + "' && " + command).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  Pipe in, out;
  Pipe err = options.stderrTerminal ? Pipe::Terminal() : Pipe();
  pid_t pid = Spawn(program, args, options, in, out, &err);

  RunResult result;
  std::size_t written = 0;
  // With nothing to send, the child sees the end of its stdin at once.
  if (options.input.empty()) CloseFd(in.write);
  // A child that is killed by SIGPIPE would hide a failure; the test sees EPIPE instead.
  struct sigaction ignore {
  }, previous{};
  // Comes after Spawn because an ignored signal stays ignored across execve, and the child would
  // inherit that.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  // Both outputs are watched together, so a child that fills one pipe is not stuck while the test
  // waits on the other. The loop ends when both are closed, not when the child exits.
  while (out.read >= 0 || err.read >= 0) {
    pollfd fds[3];
    int count = 0;
    if (in.write >= 0) fds[count++] = {in.write, POLLOUT, 0};
    if (out.read >= 0) fds[count++] = {out.read, POLLIN, 0};
    if (err.read >= 0) fds[count++] = {err.read, POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < count; ++i) {
      // A hang-up or error also sets revents. It is handled by the read or write below, whose
      // result closes the end.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write) {
        ssize_t n =
            ::write(in.write, options.input.data() + written, options.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 || written == options.input.size()) CloseFd(in.write);
        continue;
      }
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out.read ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A terminal's reading end fails with EIO once the child's end is closed.
        CloseFd(fds[i].fd == out.read ? out.read : err.read);
      }
    }
  }
  CloseFd(in.write);
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3, and death by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The child's pipe ends and what it wrote that no ReadLine took yet.
struct CoProcess::State {
  int in = -1;
  int out = -1;
  std::string buffered;
  // Set once the child is reaped, so that later calls of Finish return the same status.
  int status = -1;
};

CoProcess::CoProcess(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options)
    : state_(std::make_unique<State>()) {
  Pipe in, out;
  pid_ = Spawn(program, args, options, in, out, nullptr);
  // From here State owns these two ends, and Finish closes them.
  state_->in = in.write;
  state_->out = out.read;
}

CoProcess::~CoProcess() { Finish(); }

bool CoProcess::Write(const std::string& text) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::size_t done = 0;
  // One write may take only part of the text, so the rest is offered again. After Finish the
  // descriptor is -1, and any text that is not empty gives false.
  while (state_->in >= 0 && done < text.size()) {
    ssize_t n = ::write(state_->in, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  return done == text.size();
}

std::optional<std::string> CoProcess::ReadLine(int timeoutMs) {
  std::string& buffered = state_->buffered;
  for (;;) {
    // The buffer is searched before the pipe is looked at, so lines that Finish collected can
    // still be read after the output has closed.
    std::size_t end = buffered.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered.substr(0, end);
      buffered.erase(0, end + 1);
      return line;
    }
    if (state_->out < 0) return std::nullopt;
    pollfd fd{state_->out, POLLIN, 0};
    int ready = ::poll(&fd, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = ::read(state_->out, buffer, sizeof buffer);
    if (n <= 0) {
      CloseFd(state_->out);
      continue;
    }
    buffered.append(buffer, static_cast<std::size_t>(n));
  }
}

void CoProcess::Kill() {
  // The guard matters: kill with -1 would signal every process the test may reach, and pid_ is -1
  // once Finish has reaped the child.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int CoProcess::Finish() {
  CloseFd(state_->in);
  // What it still writes is kept for ReadLine; one that never ends is killed.
  while (state_->out >= 0) {
    pollfd fd{state_->out, POLLIN, 0};
    // The limit is 30 seconds of silence, and each piece of output starts it anew. When it passes,
    // n stays 0, so the child is killed and the loop ends.
    int ready = ::poll(&fd, 1, 30000);
    if (ready < 0 && errno == EINTR) continue;
    char buffer[4096];
    ssize_t n = ready > 0 ? ::read(state_->out, buffer, sizeof buffer) : 0;
    if (ready == 0 && pid_ > 0) ::kill(pid_, SIGKILL);
    if (n <= 0) {
      CloseFd(state_->out);
    } else {
      state_->buffered.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Reaps the child once. A later call, such as the destructor's, skips this and returns the
  // stored status.
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    state_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  return state_->status;
}

}  // namespace zandrik::testing
