// Waiting for a socket, as libpq's PQsocket gives it. Internal to qirra_db;
// socket_wait_posix.cc (poll) and socket_wait_win.cc (WSAPoll).
#pragma once

namespace qirra::db::detail {

enum class SocketState { kIdle, kReady, kInterrupted, kFailed };

// Waits at most `timeoutMs` milliseconds (0: not at all) until `socket` can be read, or with
// `writing` also written: kReady when it can, kIdle when the time passed, kInterrupted when a
// signal ended the wait early, kFailed when the socket failed.
SocketState WaitSocket(int socket, bool writing, int timeoutMs);

// Whether input waits on `socket`, without waiting for it.
inline SocketState PollReadable(int socket) { return WaitSocket(socket, false, 0); }

}  // namespace qirra::db::detail
