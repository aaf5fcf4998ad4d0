// Windows: no change stamp vouches and no socket is watched. Every caller then checks the file
// (its identity from GetFileInformationByHandle) or the socket itself at each call, which the
// contract allows; a watcher over ReadDirectoryChangesW would only save that check.
#include "qirra/file_watch.h"

namespace qirra {

FileStamp WatchFile(const std::string&) { return FileStamp(); }

bool Unchanged(const FileStamp&) noexcept { return false; }

bool UnchangedNow(const FileStamp&) noexcept { return false; }

bool OfThisThread(const FileStamp&) noexcept { return true; }

void KeepOnThisThread(FileStamp&) noexcept {}

std::uint64_t WatchSocket(int) noexcept { return 0; }

void UnwatchSocket(std::uint64_t) noexcept {}

bool SocketQuiet(std::uint64_t) noexcept { return false; }

namespace {

// The calling thread's scope: how deep, the outermost one's number, and how many outermost
// scopes the thread has opened.
thread_local int t_scopeDepth = 0;
thread_local std::uint64_t t_scopeId = 0;
thread_local std::uint64_t t_scopesOpened = 0;

}  // namespace

FileWatchScope::FileWatchScope() noexcept {
  if (t_scopeDepth++ == 0) t_scopeId = ++t_scopesOpened;
}

std::uint64_t FileWatchScope::Current() noexcept { return t_scopeDepth > 0 ? t_scopeId : 0; }

FileWatchScope::~FileWatchScope() { --t_scopeDepth; }

}  // namespace qirra
