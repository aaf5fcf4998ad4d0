/*
 * Runs the server as a child of a shell behind a pipe and talks to it over HTTP. The constructor
 * reads the pipe up to the address line, which yields the port and token that the clients and
 * StartSession need. Stop signals the process, drains the same pipe and collects the exit status;
 * the destructor does so if the test did not.
 */
#include "serve_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include "cli_fixture.h"

namespace zandrik::testing {

namespace {

// A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ServeProcess::ServeProcess(const std::string& dir, const std::vector<std::string>& args) {
  // The shell tells its pid, then becomes the server.
  std::string command = "cd " + Quoted(dir) + " && echo $$ && exec " + Quoted(CliPath()) +
                        " --config-dir " + Quoted(dir) + " serve";
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " 2>&1";
  output_ = popen(command.c_str(), "r");
  if (output_ == nullptr) return;
  char line[4096];
  if (std::fgets(line, sizeof line, output_) == nullptr) return;
  // exec keeps the process id, so the number the shell printed is the server's own and SIGTERM
  // reaches it directly.
  pid_ = static_cast<pid_t>(std::stol(line));
  const std::regex address(
      R"(^the page is at https?://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)\s*$)");
  while (std::fgets(line, sizeof line, output_) != nullptr) {
    lines_ += line;
    std::smatch match;
    std::string text(line);
    if (std::regex_match(text, match, address)) {
      port_ = std::stoi(match[1]);
      token_ = match[2];
      return;
    }
  }
}

ServeProcess::~ServeProcess() {
  if (output_ != nullptr) Stop();
}

std::string ServeProcess::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

httplib::Client ServeProcess::Client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(10);
  client.set_read_timeout(60);
  return client;
}

int ServeProcess::Stop(std::string* rest) {
  if (output_ == nullptr) return -1;
  if (pid_ > 0) kill(pid_, SIGTERM);
  std::string text;
  char line[4096];
  while (std::fgets(line, sizeof line, output_) != nullptr) text += line;
  // The output was read to its end first, so the server cannot block on a full pipe while pclose
  // waits for it.
  int status = pclose(output_);
  // From here a second Stop returns -1 and the destructor does nothing.
  output_ = nullptr;
  if (rest) *rest = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServeSession StartSession(const ServeProcess& server) {
  ServeSession session;
  httplib::Client client = server.Client();
  httplib::Result opened = client.Get("/?token=" + server.token());
  if (!opened) return session;
  const std::string cookie = opened->get_header_value("Set-Cookie");
  // Only the name=value part goes back to the server; the attributes after the first semicolon are
  // for the browser.
  session.cookie = cookie.substr(0, cookie.find(';'));
  httplib::Result page = client.Get("/", {{"Cookie", session.cookie}});
  if (!page) return session;
  const std::regex csrf(R"re(name="zandrik-csrf" content="([0-9a-f]+)")re");
  std::smatch match;
  if (std::regex_search(page->body, match, csrf)) session.csrf = match[1];
  return session;
}

}  // namespace zandrik::testing
