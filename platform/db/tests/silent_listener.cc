// Berkeley sockets on both systems; Windows wants Winsock started (here for the test's own
// socket: libpq starts it again for its own) and closes sockets with closesocket.
#include "silent_listener.h"

#if defined(_WIN32)
#include <winsock2.h>
using SocketLength = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLength = socklen_t;
#endif

namespace qirra::db::testing {

SilentListener::SilentListener() {
#if defined(_WIN32)
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    WSACleanup();
    return;
  }
#else
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return;
#endif
  socket_ = static_cast<long long>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketLength length = sizeof(address);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { Close(); }

void SilentListener::Close() {
  if (socket_ < 0) return;
#if defined(_WIN32)
  closesocket(static_cast<SOCKET>(socket_));
  WSACleanup();
#else
  ::close(static_cast<int>(socket_));
#endif
  socket_ = -1;
}

}  // namespace qirra::db::testing
