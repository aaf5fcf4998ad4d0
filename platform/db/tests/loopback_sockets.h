// Sockets on 127.0.0.1 for the tests of reaching a server and of waiting on a connection.
// Each closes what it opened when destroyed. A socket is handed out as an int, as libpq's
// PQsocket gives one (a file descriptor, or a Winsock SOCKET, which fits).
#pragma once

namespace qirra::db::testing {

// A port that accepts connections and never answers, as a server behind a cut link or on a
// hung machine: the socket listens and never accepts, so connections complete in the system
// and then wait for an answer that never comes.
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
  long long socket_ = -1;
  int port_ = 0;
};

// The two ends of one connection: what the far end sends, the near end can read. The near end
// does not block, as libpq's sockets do not.
class ConnectedSockets {
 public:
  ConnectedSockets();
  ~ConnectedSockets();
  ConnectedSockets(const ConnectedSockets&) = delete;
  ConnectedSockets& operator=(const ConnectedSockets&) = delete;

  // False when the connection could not be made.
  bool ok() const { return near_ >= 0 && far_ >= 0; }
  // The end that a test waits on.
  int near() const { return static_cast<int>(near_); }
  // Sends `byte` from the far end; false when that failed.
  bool SendFromFar(char byte);
  // Reads what waits at the near end (at most 64 bytes); how many bytes it read.
  int ReadNear();
  // Closes the far end, as a server that ends the session.
  void CloseFar();

 private:
  long long near_ = -1;
  long long far_ = -1;
};

}  // namespace qirra::db::testing
