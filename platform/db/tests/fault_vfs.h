// A test-only SQLite VFS over the default one that fails one chosen operation, as SQLite tests
// itself: the Nth write, sync, lock (of the file, or an exclusive lock of the shared index that
// WAL mode takes instead) or open (counted together, in the order the process makes them) fails,
// and every other operation goes through unchanged. Each kind of operation fails only as the
// operating system's VFS can fail it: a write with SQLITE_IOERR_WRITE or SQLITE_FULL, a sync with
// SQLITE_IOERR_FSYNC, a lock with SQLITE_BUSY or SQLITE_IOERR_LOCK, an open with SQLITE_CANTOPEN.
// (SQLite takes a busy answer from a sync for readers in the way of a checkpoint, counts the
// checkpoint as done and deletes the log: no real file gives one.) Installed as the default VFS
// while an object of FaultVfs lives, so connections opened then (by the platform's pool too) go
// through it; connections opened before keep theirs, so a test drops idle connections after
// installing it.
//
// One at a time in a process; not for use from several threads while a fault is armed.
#pragma once

#include <cstdint>

namespace qirra::db::testing {

enum class FaultPoint { kWrite, kSync, kLock, kOpen };

// What the failing operation meets; the result code follows from it and the operation's kind.
enum class Fault {
  kIoError,   // writes, syncs, locks: SQLITE_IOERR_*; opens: SQLITE_CANTOPEN
  kDiskFull,  // writes: SQLITE_FULL; the others as kIoError
  kBusy,      // locks: SQLITE_BUSY; the others as kIoError
};

class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Restarts the count; the `nth` operation from now (1-based) fails with `fault`. 0 arms
  // nothing.
  void Arm(std::int64_t nth, Fault fault);
  void Disarm() { Arm(0, Fault::kIoError); }

  // Operations counted since the last Arm, and whether the armed fault was dealt.
  std::int64_t counted() const;
  bool fired() const;
  // The kind of the operation that the fault hit and the code it answered (when fired()).
  FaultPoint firedAt() const;
  int firedCode() const;
  // How many operations of each kind were counted since the last Arm.
  std::int64_t countedOf(FaultPoint point) const;
};

}  // namespace qirra::db::testing
