// The row lookup of both checks: selects rows of the permission table with a row filter on a
// table handle that is open and reads the first row's WORKFLOWID.
#pragma once

#include "bindings/table_handle.h"
#include "qirra/cstring.h"

namespace zandrik {

// False when the filter selects no row. Otherwise true, with the row's WORKFLOWID in
// `workflowId` (emptied first; empty when the value cannot be read).
bool LookUpWorkflowId(TableHandle& table, const char* filter, CString& workflowId);

}  // namespace zandrik
