// What the operating system tells of the current process's executable. Internal to qirra_afx.
#pragma once

#include "qirra/cstring.h"

namespace qirra::afx {

// The host executable's full file name in code page 936, without a length limit; empty
// when the system cannot tell it (or, on Windows, when it holds a character that code page
// 936 cannot hold: such a name could not be opened by its 936 bytes either).
CString ExecutableFileName();

}  // namespace qirra::afx
