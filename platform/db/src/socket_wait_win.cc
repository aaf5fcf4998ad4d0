#include <winsock2.h>

#include "socket_wait.h"

namespace qirra::db::detail {

SocketState PollReadable(int socket) {
  WSAPOLLFD waiting{};
  waiting.fd = static_cast<SOCKET>(socket);
  waiting.events = POLLRDNORM;
  int ready = WSAPoll(&waiting, 1, 0);
  if (ready > 0) return SocketState::kReadable;
  if (ready == 0) return SocketState::kIdle;
  return WSAGetLastError() == WSAEINTR ? SocketState::kInterrupted : SocketState::kFailed;
}

}  // namespace qirra::db::detail
