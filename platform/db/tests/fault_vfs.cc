/*
 * Puts a VFS in front of SQLite's default one that forwards the work but can make one chosen
 * operation fail. Opens, writes, syncs and locks go through Count first, which numbers them and
 * answers the one picked by Arm with an error code instead of letting it happen. SQLite reaches
 * these functions through plain function pointers, so they share a single global state, and only
 * one FaultVfs can exist at a time. It has to be made before the databases under test are opened
 * and must outlive them.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace qirra::db::testing {
namespace {

struct State {
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  // The number of the operation that fails, counted from 1 since Arm; 0 lets everything through.
  std::int64_t nth = 0;
  Fault fault = Fault::kIoError;
  int firedCode = SQLITE_OK;
  std::int64_t counted = 0;
  // Indexed by the value of FaultPoint, which therefore has to stay within 0 to 3.
  std::array<std::int64_t, 4> byKind{};
  bool fired = false;
  // Has a meaning only while fired is true; Arm does not set it back.
  FaultPoint firedAt = FaultPoint::kWrite;
};
State state;

// The fault matters for writes and locks only, and one that does not fit the point falls back to
// an I/O error: kBusy at a write gives SQLITE_IOERR_WRITE.
int CodeFor(FaultPoint point, Fault fault) {
  switch (point) {
    case FaultPoint::kWrite:
      return fault == Fault::kDiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    case FaultPoint::kSync:
      return SQLITE_IOERR_FSYNC;
    case FaultPoint::kLock:
      return fault == Fault::kBusy ? SQLITE_BUSY : SQLITE_IOERR_LOCK;
    case FaultPoint::kOpen:
      return SQLITE_CANTOPEN;
  }
  return SQLITE_IOERR;
}

// Counts one operation; the result code to answer with instead of doing it, or SQLITE_OK.
int Count(FaultPoint point) {
  // Counting goes on when nothing is armed, so a run with nth = 0 tells how many operations there
  // are to fail.
  ++state.counted;
  ++state.byKind[static_cast<std::size_t>(point)];
  // Fires once: with nth = 3 the first two operations pass, the third fails, and the fourth and
  // later ones pass again.
  if (state.fired || state.nth == 0 || state.counted != state.nth) return SQLITE_OK;
  state.fired = true;
  state.firedAt = point;
  state.firedCode = CodeFor(point, state.fault);
  return state.firedCode;
}

// A file of the shim: the real file's methods, behind ours.
struct File {
  // Must stay the first member: SQLite knows only the sqlite3_file pointer, and Real casts it back
  // to File.
  sqlite3_file base;
  sqlite3_file* real;  // the real VFS's file, right after this struct
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

int Close(sqlite3_file* f) {
  int rc = Real(f)->pMethods->xClose(Real(f));
  // Null methods mark the file as closed for SQLite.
  f->pMethods = nullptr;
  return rc;
}
int Read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), out, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  // A failing write returns before the real one, so none of its bytes reach the file.
  if (int rc = Count(FaultPoint::kWrite); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (int rc = Count(FaultPoint::kSync); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
  if (int rc = Count(FaultPoint::kLock); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xLock(Real(f), level);
}
// Giving up a lock is neither counted nor made to fail.
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  // In WAL mode writers and checkpoints lock the shared index, not the file: taking one of
  // those locks exclusively counts as a lock.
  if ((flags & SQLITE_SHM_LOCK) != 0 && (flags & SQLITE_SHM_EXCLUSIVE) != 0) {
    if (int rc = Count(FaultPoint::kLock); rc != SQLITE_OK) return rc;
  }
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// Version 3 methods; the real file's version decides which of them SQLite may call, so files
// of a lower version get a copy with the version lowered.
constexpr sqlite3_io_methods kMethods = {3,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Unlock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         ShmMap,
                                         ShmLock,
                                         ShmBarrier,
                                         ShmUnmap,
                                         Fetch,
                                         Unfetch};
// Indexed by version, 1 to 3; the constructor sets each entry's iVersion, and entry 0 is not used.
sqlite3_io_methods methodsOfVersion[4] = {kMethods, kMethods, kMethods, kMethods};

int Open(sqlite3_vfs* /*vfs*/, sqlite3_filename name, sqlite3_file* file, int flags,
         int* outFlags) {
  File* shim = reinterpret_cast<File*>(file);
  // The real file lives in the bytes right behind the shim, which szOsFile asks SQLite to
  // allocate.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  // Set before the fault can fire: SQLite calls xClose after a failed open only when pMethods is
  // not null, and at this point there is no real file to close.
  file->pMethods = nullptr;
  if (int rc = Count(FaultPoint::kOpen); rc != SQLITE_OK) return rc;
  int rc = state.real->xOpen(state.real, name, shim->real, flags, outFlags);
  // When the real open did set methods, even with an error code, the shim needs its own, or SQLite
  // would not call Close and the real file would stay open.
  if (shim->real->pMethods == nullptr) return rc;  // nothing to close
  int version = shim->real->pMethods->iVersion;
  // An unknown version is treated as 1, the smallest set of methods, so nothing is called that the
  // real file may lack.
  if (version < 1 || version > 3) version = 1;
  file->pMethods = &methodsOfVersion[version];
  return rc;
}

// The functions from here on belong to the VFS and not to a file. They are not counted, and they
// pass on state.real, because the real VFS expects its own structure as the first argument.
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  return state.real->xDelete(state.real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return state.real->xAccess(state.real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return state.real->xFullPathname(state.real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return state.real->xDlOpen(state.real, name); }
void DlError(sqlite3_vfs*, int size, char* out) { state.real->xDlError(state.real, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return state.real->xDlSym(state.real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { state.real->xDlClose(state.real, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) {
  return state.real->xRandomness(state.real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) { return state.real->xSleep(state.real, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return state.real->xCurrentTime(state.real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return state.real->xGetLastError(state.real, size, out);
}
// Exists from VFS version 2 on, which is why the constructor refuses a default VFS below that.
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return state.real->xCurrentTimeInt64(state.real, out);
}

}  // namespace

FaultVfs::FaultVfs() {
  // A non-null real VFS is the mark that another FaultVfs is in place.
  if (state.real != nullptr) throw std::logic_error("one FaultVfs at a time");
  // A null name asks for the default VFS. This has to happen before the shim is registered as the
  // default, or it would find itself and forward to itself.
  state.real = sqlite3_vfs_find(nullptr);
  if (state.real == nullptr || state.real->iVersion < 2)
    throw std::runtime_error("no default SQLite VFS of version 2 or more");
  for (int version = 1; version <= 3; ++version) methodsOfVersion[version].iVersion = version;
  sqlite3_vfs& vfs = state.vfs;
  vfs = sqlite3_vfs{};
  vfs.iVersion = 2;
  // SQLite allocates this many bytes per open file: with 8-byte pointers, 16 for File and then
  // whatever the real VFS needs.
  vfs.szOsFile = static_cast<int>(sizeof(File)) + state.real->szOsFile;
  vfs.mxPathname = state.real->mxPathname;
  vfs.zName = "qirra-fault";
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xDlOpen = DlOpen;
  vfs.xDlError = DlError;
  vfs.xDlSym = DlSym;
  vfs.xDlClose = DlClose;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  Disarm();
  // As the default, the shim also serves connections that name no VFS.
  sqlite3_vfs_register(&vfs, /*makeDflt=*/1);
}

FaultVfs::~FaultVfs() {
  // The state is cleared last: it holds the structure that SQLite has registered, and the pointer
  // to the real VFS that becomes the default again.
  sqlite3_vfs_unregister(&state.vfs);
  sqlite3_vfs_register(state.real, 1);
  state = State{};
}

// Starts counting afresh, so nth is relative to this call and not to the life of the object.
void FaultVfs::Arm(std::int64_t nth, Fault fault) {
  state.nth = nth;
  state.fault = fault;
  state.firedCode = SQLITE_OK;
  state.counted = 0;
  state.byKind = {};
  state.fired = false;
}

std::int64_t FaultVfs::counted() const { return state.counted; }
bool FaultVfs::fired() const { return state.fired; }
FaultPoint FaultVfs::firedAt() const { return state.firedAt; }
int FaultVfs::firedCode() const { return state.firedCode; }
// Like counted(), this covers the time since the last Arm and includes the operation that was made
// to fail.
std::int64_t FaultVfs::countedOf(FaultPoint point) const {
  return state.byKind[static_cast<std::size_t>(point)];
}

}  // namespace qirra::db::testing
