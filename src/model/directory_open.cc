#include "model/directory_open.h"

#include "bindings/data_source_calls.h"
#include "bindings/directory_calls.h"
#include "frame/data_source.h"
#include "qirra/ado.h"

namespace zandrik {

DirectoryHandle OpenDirectory() {
  CString dsn = ReadDataSourceName();
  if (dsn.IsEmpty()) return DirectoryHandle();
  if (PermissionsOff(dsn)) return DirectoryHandle();

  DirectoryHandle handle = DirectoryHandle::Create();
  if (!handle) return handle;

  // The connection information's own destructor wipes the password when this returns.
  CDbConnection connection;
  if (!FetchConnectionInfo(dsn, connection)) return DirectoryHandle();  // deletes `handle`
  // The directory is bound with the connection information's name, not the settings text.
  BindDirectory(handle.get(), connection.m_dsn, connection.m_login, connection.m_password);
  return handle;
}

}  // namespace zandrik
