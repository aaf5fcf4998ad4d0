// Winsock, on libpq's sockets, which are non-blocking. Input is waited for through an event
// that the socket signals (WSAEventSelect) and looked for by peeking at its first byte,
// rather than with WSAPoll: under Wine WSAPoll answers late, even when it need not wait, and a
// registration of 10,000 entries on PostgreSQL took twice as long with it. WSAEventSelect
// signals at once when input is already waiting, so nothing that came in before the wait is
// missed. A wait until the socket can be written stays with WSAPoll.
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "socket_wait.h"

namespace qirra::db::detail {
namespace {

SocketState Poll(SOCKET socket, bool writing, int timeoutMs) {
  WSAPOLLFD waiting{};
  waiting.fd = socket;
  waiting.events = static_cast<short>(POLLRDNORM | (writing ? POLLWRNORM : 0));
  int ready = WSAPoll(&waiting, 1, timeoutMs);
  if (ready > 0) return SocketState::kReady;
  if (ready == 0) return SocketState::kIdle;
  return WSAGetLastError() == WSAEINTR ? SocketState::kInterrupted : SocketState::kFailed;
}

// Whether input, the end of the stream or an error waits on the non-blocking `socket`, by a
// look at its first byte, without waiting. As with poll, a connection that failed is ready:
// libpq's read then tells what happened.
SocketState Peek(SOCKET socket) {
  char first = 0;
  if (recv(socket, &first, 1, MSG_PEEK) >= 0) return SocketState::kReady;
  switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
      return SocketState::kIdle;
    case WSAENOTSOCK:
    case WSANOTINITIALISED:
      return SocketState::kFailed;
    default:
      return SocketState::kReady;
  }
}

// The calling thread's event for its waits. A socket stays tied to it until it is tied to
// another thread's event or closed, so input for a socket waited on earlier may set it during
// a wait for another one; each wake-up is therefore checked against the socket waited on.
class WaitEvent {
 public:
  WaitEvent() : event_(WSACreateEvent()) {}
  ~WaitEvent() {
    if (event_ != WSA_INVALID_EVENT) WSACloseEvent(event_);
  }
  WaitEvent(const WaitEvent&) = delete;
  WaitEvent& operator=(const WaitEvent&) = delete;

  // kReady once `socket` has input or was closed, kIdle after `timeoutMs`; nullopt when the
  // event cannot be used, and WSAPoll should wait instead. A wake-up counts once a look at the
  // socket confirms it: the event may also stand for input read since (Wine signals again
  // what the socket recorded before that read) or for another socket of this thread.
  std::optional<SocketState> WaitForInput(SOCKET socket, int timeoutMs) {
    if (event_ == WSA_INVALID_EVENT || WSAEventSelect(socket, event_, FD_READ | FD_CLOSE) != 0)
      return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      DWORD woken = WSAWaitForMultipleEvents(
          1, &event_, FALSE, static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)), FALSE);
      if (woken == WSA_WAIT_TIMEOUT) return SocketState::kIdle;
      if (woken != WSA_WAIT_EVENT_0) return std::nullopt;
      WSAResetEvent(event_);
      SocketState now = Peek(socket);
      if (now != SocketState::kIdle) return now;
    }
  }

 private:
  WSAEVENT event_;
};

}  // namespace

SocketState WaitSocket(int socket, bool writing, int timeoutMs) {
  auto s = static_cast<SOCKET>(socket);
  if (writing || timeoutMs < 0) return Poll(s, writing, timeoutMs);
  if (timeoutMs == 0) return Peek(s);
  thread_local WaitEvent event;
  std::optional<SocketState> state = event.WaitForInput(s, timeoutMs);
  return state ? *state : Poll(s, writing, timeoutMs);
}

}  // namespace qirra::db::detail
