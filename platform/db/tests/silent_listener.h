// A port on 127.0.0.1 that accepts connections and never answers, as a server behind a cut
// link or on a hung machine: the socket listens and never accepts, so connections complete in
// the system and then wait for an answer that never comes. Closed when destroyed.
#pragma once

namespace qirra::db::testing {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // The port it listens on; 0 when no socket could be made.
  int port() const { return port_; }
  // Stops listening: the port is free again (and connections to it are refused).
  void Close();

 private:
  long long socket_ = -1;  // a file descriptor, or a Winsock SOCKET
  int port_ = 0;
};

}  // namespace qirra::db::testing
