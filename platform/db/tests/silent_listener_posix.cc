/*
 * Makes a loopback TCP socket that listens and is never accepted from, and records its port only
 * once bind, listen and getsockname have all succeeded.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "silent_listener.h"

namespace qirra::db::testing {

SilentListener::SilentListener() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return;
  socket_ = s;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The address still has port 0, so the system picks a free one and getsockname reads it back.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { Close(); }

void SilentListener::Close() {
  if (socket_ >= 0) ::close(static_cast<int>(socket_));
  socket_ = -1;
}

}  // namespace qirra::db::testing
