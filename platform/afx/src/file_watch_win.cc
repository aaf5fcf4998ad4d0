// Windows: no change stamp vouches and no socket is watched. Every caller then checks the file
// (its identity from GetFileInformationByHandle) or the socket itself at each call, which the
// contract allows; a watcher over ReadDirectoryChangesW would only save that check.
#include "file_watch_scope_state.h"
#include "qirra/file_watch.h"
#include "qirra/socket_watch.h"

namespace qirra {

FileStamp WatchFile(const std::string&) { return FileStamp(); }

bool UntouchedSinceStamp(const FileStamp&) noexcept { return false; }

bool UntouchedSinceStampIgnoringScope(const FileStamp&) noexcept { return false; }

bool OfThisThread(const FileStamp&) noexcept { return true; }

void KeepOnThisThread(FileStamp&) noexcept {}

bool UntouchedSinceStampKeptHere(FileStamp&) noexcept { return false; }

namespace detail {

void LookAsScopeOpens(FileWatchScopeState&) noexcept {}  // no stamp vouches here

}  // namespace detail

std::uint64_t WatchSocket(int) noexcept { return 0; }

void UnwatchSocket(std::uint64_t) noexcept {}

bool SocketQuiet(std::uint64_t) noexcept { return false; }

}  // namespace qirra
