// ZandrikC's application object: constructed when the library is loaded, destroyed when it is
// unloaded, so that the platform closes what it keeps open for the process then (qirra/winapp.h).
#include "qirra/winapp.h"

namespace {
CWinApp theCApp("ZandrikC");
}  // namespace
