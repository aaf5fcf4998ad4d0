// Sockets watched beside the files, for a session that the server writes to only to say that
// something changed (a listening session): the one system call with which a thread asks its watcher
// whether notices are pending also tells whether input, a hangup or an error waits on a watched
// socket, so that a caller asking about both makes one call.
//
// WatchSocket(socket) adds `socket` to every watcher (those made later too) and gives a watch
// number, or 0 when it cannot be watched (on Windows, never; else when the system refuses or too
// many are watched). UnwatchSocket ends the watch; call it before the socket is closed.
// SocketQuiet(watch) is true only when `watch` is still watched and the calling thread's look found
// nothing waiting on its socket: in a FileWatchScope, the scope's first look at any watcher
// (UntouchedSinceStamp's, or one made now), so that the call sees the socket as it was when it
// began to look; outside a scope, a look now. A look also applies pending notices of files, as
// UntouchedSinceStamp does. False tells nothing (the caller reads the socket itself); true says
// that whatever arrived on the socket before that look has been read from it by someone. A forked
// child's watches are all ended. Safe from many threads; SocketQuiet takes no lock and allocates
// nothing (except the first look of a thread, which deals it its watcher).
//
// The look is the one that FileWatchScope and UntouchedSinceStamp make (qirra/file_watch.h).
#pragma once

#include <cstdint>

#include "qirra/file_watch.h"
#include "qirra/types.h"

namespace qirra {

QIRRA_AFX_API std::uint64_t WatchSocket(int socket) noexcept;
QIRRA_AFX_API void UnwatchSocket(std::uint64_t watch) noexcept;
QIRRA_AFX_API bool SocketQuiet(std::uint64_t watch) noexcept;

}  // namespace qirra
