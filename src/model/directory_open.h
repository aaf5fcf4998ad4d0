// Opening a directory handle for the configured data source.
#pragma once

#include "bindings/directory_handle.h"

namespace zandrik {

// Reads the data-source name and, unless it is empty or its data source does not enforce
// permissions (kind 3), has the directory make a handle and binds it to the data source with
// the name, login and password of the data source's connection information. Holds null when
// any step fails; a handle made before a failure is deleted again. The login and password
// are handed to the directory only, and their copy is wiped before this returns.
DirectoryHandle OpenDirectory();

}  // namespace zandrik
