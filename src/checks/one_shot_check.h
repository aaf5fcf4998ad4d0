// The one-shot permission check: reads the settings, the function's row and the user's groups
// afresh and keeps nothing.
#pragma once

#include "checks/check_observer.h"
#include "qirra/cstring.h"
#include "qirra/types.h"

namespace zandrik {

// 1 when a function tree group of `userId` carries, by decimal value, the WORKFLOWID of the
// row for the upper-cased `pluginName` and the unchanged `menuId` text; else 0. 1 at once,
// whatever the arguments, when the data source does not enforce permissions. Every table and
// directory handle it opens is released before it returns, also when it throws.
//
// `observer`, when not null, is told each step as it is taken (checks/check_observer.h); it
// is borrowed for the call and does not change the answer.
int CheckOnce(AFX_LONG userId, CString pluginName, CString menuId,
              CheckObserver* observer = nullptr);

}  // namespace zandrik
