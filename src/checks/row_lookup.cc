/*
 * Runs the filter and reads the first selected row; workflowId keeps its old text when there is
 * none.
 */
#include "checks/row_lookup.h"

#include "model/permission_table.h"

namespace zandrik {

bool LookUpWorkflowId(TableHandle& table, const char* filter, CString& workflowId) {
  table.Select(filter);
  if (table.IsEof()) return false;
  workflowId.Empty();
  table.ReadField(kColumnWorkflowId, workflowId);
  return true;
}

}  // namespace zandrik
