// Whether SQLite, on any connection of the process, has found a database file damaged, not a
// database, or unreadable: SQLite's error log, which every connection writes to, is watched.
#include <sqlite3.h>

#include <atomic>

#include "qirra/db.h"

namespace qirra::db {
namespace {

std::atomic<bool> g_watched{false};
std::atomic<bool> g_met{false};

#if !defined(_WIN32)
void Note(void*, int code, const char*) {
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
      g_met.store(true, std::memory_order_relaxed);
      break;
    default:
      break;
  }
}
#endif

}  // namespace

bool WatchSqliteFaults() {
#if defined(_WIN32)
  // SQLite's Windows file layer logs I/O errors that it works around as well (under Wine every
  // read of a sound file met one), so there the log cannot tell a damaged file: without the
  // watch, every command checks the whole file first.
  return false;
#else
  if (g_watched.load()) return true;
  // SQLite takes its error log only before it is first used.
  if (sqlite3_config(SQLITE_CONFIG_LOG, &Note, nullptr) != SQLITE_OK) return false;
  g_watched.store(true);
  return true;
#endif
}

bool SqliteFaultsWatched() noexcept { return g_watched.load(); }

bool SqliteFaultMet() noexcept { return g_met.load(std::memory_order_relaxed); }

}  // namespace qirra::db
