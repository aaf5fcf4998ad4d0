// Windows: no change stamp vouches. Every caller then checks the file itself (its identity
// from GetFileInformationByHandle) at each call, which the contract of the stamps allows;
// a watcher over ReadDirectoryChangesW would only save that check.
#include "qirra/file_watch.h"

namespace qirra {

FileStamp WatchFile(const std::string&) { return FileStamp(); }

bool Unchanged(const FileStamp&) noexcept { return false; }

bool UnchangedNow(const FileStamp&) noexcept { return false; }

FileWatchScope::FileWatchScope() noexcept = default;

FileWatchScope::~FileWatchScope() = default;

}  // namespace qirra
