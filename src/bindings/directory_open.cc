/*
 * Opens a directory handle in steps, each of which can end with an empty one: name, permission
 * kind, handle, binding. The connection information is asked for only once a handle exists.
 */
#include "bindings/directory_open.h"

#include "bindings/directory_binding.h"
#include "config/data_source.h"
#include "config/setup_failure.h"
#include "diagnosis/failure_note.h"
#include "qirra/data_failure.h"
#include "zandrik_c.h"

namespace zandrik {

DirectoryHandle OpenDirectory() {
  CString dsn = ReadDataSourceName();
  if (dsn.IsEmpty()) return DirectoryHandle();
  if (PermissionsOff(dsn)) return DirectoryHandle();

  // Drops older data failures, so that one found afterwards stems from this opening.
  if (ReasonsWanted()) AfxClearDataFailure();
  DirectoryHandle handle = DirectoryHandle::Create();
  if (!handle) {
    NoteFailure(ZANDRIK_E_MEMORY, "the group directory made no handle");
    return handle;
  }
  // The directory's answer to the binding is not looked at, but for telling why.
  Binding binding = BindThroughConnectionInfo(handle.get(), dsn);
  // Every outcome but kBound is noted, yet only kNoConnectionInfo gives up the handle.
  if (binding != Binding::kBound) NoteDirectoryFailure(dsn);
  if (binding == Binding::kNoConnectionInfo) return DirectoryHandle();  // deletes `handle`
  return handle;
}

void NoteDirectoryFailure(const char* dsn) {
  NoteDataSourceFailure(dsn, "the group directory", ZANDRIK_E_NO_DIRECTORY);
}

}  // namespace zandrik
