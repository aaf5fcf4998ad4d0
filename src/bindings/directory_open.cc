#include "bindings/directory_open.h"

#include "bindings/directory_binding.h"
#include "config/data_source.h"

namespace zandrik {

DirectoryHandle OpenDirectory() {
  CString dsn = ReadDataSourceName();
  if (dsn.IsEmpty()) return DirectoryHandle();
  if (PermissionsOff(dsn)) return DirectoryHandle();

  DirectoryHandle handle = DirectoryHandle::Create();
  if (!handle) return handle;
  // The directory's answer to the binding itself is not looked at.
  if (BindThroughConnectionInfo(handle.get(), dsn) == Binding::kNoConnectionInfo)
    return DirectoryHandle();  // deletes `handle`
  return handle;
}

}  // namespace zandrik
