// A `zandrik serve` of a test, run in the background on a free port of 127.0.0.1: its address
// and token as it printed them (http or https), a client for it, and a stop by SIGTERM. POSIX
// only.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zandrik::testing {

class ServeProcess {
 public:
  // Runs `zandrik --config-dir DIR serve ARGS...` in DIR and waits for the address line.
  ServeProcess(const std::string& dir, const std::vector<std::string>& args = {});
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  bool started() const { return port_ > 0; }
  const std::string& firstLines() const { return lines_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string url() const;  // http://127.0.0.1:PORT/?token=TOKEN

  // A client of the server that sends no cookie of its own.
  httplib::Client Client() const;

  // Sends SIGTERM and waits: the exit status and what it printed after the address.
  int Stop(std::string* rest = nullptr);

 private:
  FILE* output_ = nullptr;
  pid_t pid_ = 0;
  int port_ = 0;
  std::string token_;
  std::string lines_;
};

// Starts a session: the cookie ("zandrik_session=...") and the page's anti-forgery value.
struct ServeSession {
  std::string cookie;
  std::string csrf;
};
ServeSession StartSession(const ServeProcess& server);

}  // namespace zandrik::testing
