/*
 * Asks WSAPoll about one socket and turns its answer into a SocketState.
 */
#include <winsock2.h>

#include "socket_wait.h"

namespace qirra::db::detail {

SocketState WaitSocket(int socket, bool writing, int timeoutMs) {
  WSAPOLLFD waiting{};
  waiting.fd = static_cast<SOCKET>(socket);
  waiting.events = static_cast<short>(POLLRDNORM | (writing ? POLLWRNORM : 0));
  int ready = WSAPoll(&waiting, 1, timeoutMs);
  if (ready > 0) return SocketState::kReady;
  if (ready == 0) return SocketState::kIdle;
  // Winsock leaves its error code in WSAGetLastError, not in errno.
  return WSAGetLastError() == WSAEINTR ? SocketState::kInterrupted : SocketState::kFailed;
}

}  // namespace qirra::db::detail
