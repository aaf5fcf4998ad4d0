#include <poll.h>

#include <cerrno>

#include "socket_wait.h"

namespace qirra::db::detail {

SocketState PollReadable(int socket) {
  pollfd waiting{socket, POLLIN, 0};
  int ready = poll(&waiting, 1, 0);
  if (ready > 0) return SocketState::kReadable;
  if (ready == 0) return SocketState::kIdle;
  return errno == EINTR ? SocketState::kInterrupted : SocketState::kFailed;
}

}  // namespace qirra::db::detail
