// The application directory: where the host application lives, and below it the catalogue.
#pragma once

#include "qirra/cstring.h"

namespace zandrik {

// The file name of the module that the framework reports as current on the calling thread
// (the host's executable, since no entry point makes the library's module current), up to and
// including its last path separator, whatever its length. Empty text when the name has no
// separator or cannot be read.
CString ApplicationDirectory();

}  // namespace zandrik
