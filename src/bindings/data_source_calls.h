// Typed calls to the data-access library about a data source as a whole (table handles are
// in table_handle.h). `dsn` is a NUL-terminated code page 936 name, handed on unchanged.
#pragma once

class CDbConnection;

namespace zandrik {

// The data source's kind as the data-access library numbers it (0 for an unknown name).
int DataSourceKind(const char* dsn);

// Fills `connection` with the data source's connection information; false when the library
// cannot give it. `connection` is the caller's and holds a password: keep it a local.
bool FetchConnectionInfo(const char* dsn, CDbConnection& connection);

}  // namespace zandrik
