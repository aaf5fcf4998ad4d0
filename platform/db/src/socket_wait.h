// Whether a socket has input waiting, without waiting for it. Internal to qirra_db;
// socket_wait_posix.cc (poll) and socket_wait_win.cc (WSAPoll).
#pragma once

namespace qirra::db::detail {

enum class SocketState { kIdle, kReadable, kInterrupted, kFailed };

// `socket` as libpq's PQsocket gives it.
SocketState PollReadable(int socket);

}  // namespace qirra::db::detail
