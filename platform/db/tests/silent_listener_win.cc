// Winsock: started here for the test's own socket (libpq starts it again for its own).
#include <winsock2.h>

#include "silent_listener.h"

namespace qirra::db::testing {

SilentListener::SilentListener() {
  WSADATA data;
  // A successful WSAStartup needs one matching WSACleanup: here when no socket could be made,
  // otherwise in Close.
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    WSACleanup();
    return;
  }
  socket_ = static_cast<long long>(s);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  // sin_port is 0 from the initialization, so bind takes a free port, which getsockname then fills
  // in.
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { Close(); }

void SilentListener::Close() {
  if (socket_ < 0) return;
  closesocket(static_cast<SOCKET>(socket_));
  // Makes a later Close, such as the destructor's, return early, so WSACleanup is not called
  // twice.
  socket_ = -1;
  WSACleanup();
}

}  // namespace qirra::db::testing
