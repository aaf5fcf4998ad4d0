#include "checks/row_lookup.h"

#include "model/permission_table.h"

namespace zandrik {

bool LookUpWorkflowId(TableHandle& table, const char* filter, CString& workflowId) {
  table.Select(filter);
  if (table.IsEof()) return false;
  // The column's name made once: every cached check reads the field.
  static const CString column(kColumnWorkflowId);
  workflowId.Empty();
  table.ReadField(column, workflowId);
  return true;
}

}  // namespace zandrik
