// Opening a directory handle for the configured data source.
#pragma once

#include "bindings/directory_handle.h"

namespace zandrik {

// Reads the data-source name and, unless it is empty or its data source does not enforce
// permissions (kind 3), has the directory make a handle and binds it to the data source with
// the name, login and password of the data source's connection information
// (directory_binding.h). Holds null when the name is empty, under kind 3, when the directory
// makes no handle or the data source gives no connection information; a handle made before
// such a failure is deleted again. The directory's answer to the binding is not looked at.
DirectoryHandle OpenDirectory();

// Notes why the directory of `dsn` did not answer (config/setup_failure.h).
void NoteDirectoryFailure(const char* dsn);

}  // namespace zandrik
