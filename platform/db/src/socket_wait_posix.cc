/*
 * Asks poll about one descriptor and turns its answer into a SocketState.
 */
#include <poll.h>

#include <cerrno>

#include "socket_wait.h"

namespace qirra::db::detail {

SocketState WaitSocket(int socket, bool writing, int timeoutMs) {
  pollfd waiting{socket, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
  int ready = poll(&waiting, 1, timeoutMs);
  // A hangup or error alone counts too: poll reports both unasked.
  if (ready > 0) return SocketState::kReady;
  if (ready == 0) return SocketState::kIdle;
  return errno == EINTR ? SocketState::kInterrupted : SocketState::kFailed;
}

}  // namespace qirra::db::detail
