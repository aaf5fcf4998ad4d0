// Berkeley sockets on both systems; Windows wants Winsock started (here for the tests' own
// sockets: libpq starts it again for its own) and closes sockets with closesocket.
#include "loopback_sockets.h"

#if defined(_WIN32)
#include <winsock2.h>
using SocketLength = int;
using Socket = SOCKET;
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLength = socklen_t;
using Socket = int;
#endif

namespace qirra::db::testing {
namespace {

#if defined(_WIN32)
constexpr long long kNone = -1;

bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

// Each open socket holds one Winsock start, so closing one gives back one WSACleanup. Setting
// `socket` to kNone makes a second call do nothing, which keeps the starts and cleanups paired.
void Close(long long& socket) {
  if (socket == kNone) return;
  closesocket(static_cast<Socket>(socket));
  WSACleanup();
  socket = kNone;
}

// Takes a Winsock start for the new socket and gives it back at once if no socket could be made,
// since Close does nothing for kNone.
long long NewSocket() {
  if (!StartSockets()) return kNone;
  Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s != INVALID_SOCKET) return static_cast<long long>(s);
  WSACleanup();
  return kNone;
}
#else
constexpr long long kNone = -1;

void Close(long long& socket) {
  if (socket == kNone) return;
  ::close(static_cast<Socket>(socket));
  socket = kNone;
}

long long NewSocket() {
  Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  return s >= 0 ? s : kNone;
}
#endif

// `listening` made to listen on a free port of 127.0.0.1; that port, or 0.
int Listen(long long listening) {
  auto s = static_cast<Socket>(listening);
  // The port stays zero from the initialisation, so bind lets the system choose a free one.
  // getsockname then overwrites `address` with the port chosen, and must therefore come after
  // bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketLength length = sizeof(address);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

}  // namespace

SilentListener::SilentListener() : socket_(NewSocket()) {
  // If Listen fails, port_ is 0 but the socket stays open until Close or the destructor.
  if (socket_ != kNone) port_ = Listen(socket_);
}

SilentListener::~SilentListener() { Close(); }

void SilentListener::Close() { testing::Close(socket_); }

ConnectedSockets::ConnectedSockets() {
  // The listening socket is needed only to make the pair. A failure at any step leaves near_ or
  // far_ at -1, which ok() reports.
  long long listening = NewSocket();
  int port = listening != kNone ? Listen(listening) : 0;
  near_ = port > 0 ? NewSocket() : kNone;
  if (near_ != kNone) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    // On the loopback a connection completes in the system, before it is accepted.
    if (::connect(static_cast<Socket>(near_), reinterpret_cast<sockaddr*>(&address),
                  sizeof(address)) == 0) {
      Socket accepted = ::accept(static_cast<Socket>(listening), nullptr, nullptr);
#if defined(_WIN32)
      // The accepted socket did not come from NewSocket, so it takes a Winsock start of its own
      // for Close to give back later.
      if (accepted != INVALID_SOCKET && StartSockets()) far_ = static_cast<long long>(accepted);
      // Made non-blocking only after connect, which would otherwise return before the connection
      // was complete.
      u_long nonBlocking = 1;
      ioctlsocket(static_cast<Socket>(near_), FIONBIO, &nonBlocking);
#else
      if (accepted >= 0) far_ = accepted;
      ::fcntl(static_cast<Socket>(near_), F_SETFL,
              ::fcntl(static_cast<Socket>(near_), F_GETFL) | O_NONBLOCK);
#endif
    }
  }
  // The accepted connection has its own socket and outlives the listening one.
  testing::Close(listening);
}

ConnectedSockets::~ConnectedSockets() {
  CloseFar();
  testing::Close(near_);
}

bool ConnectedSockets::SendFromFar(char byte) {
  return far_ != kNone && ::send(static_cast<Socket>(far_), &byte, 1, 0) == 1;
}

// Gives 0 once the far end has closed and its bytes are read, and -1 when nothing waits, because
// the near end does not block.
int ConnectedSockets::ReadNear() {
  char buffer[64];
  return static_cast<int>(::recv(static_cast<Socket>(near_), buffer, sizeof buffer, 0));
}

void ConnectedSockets::CloseFar() { testing::Close(far_); }

}  // namespace qirra::db::testing
