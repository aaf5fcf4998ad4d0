#include "checks/one_shot_check.h"

#include <optional>
#include <string>

#include "bindings/directory_calls.h"
#include "bindings/directory_open.h"
#include "bindings/table_handle.h"
#include "checks/granted_numbers.h"
#include "checks/refusal_notes.h"
#include "checks/row_lookup.h"
#include "config/data_source.h"
#include "config/setup_failure.h"
#include "diagnosis/failure_note.h"
#include "model/cp936_text.h"
#include "model/decimal_value.h"
#include "model/group_fields.h"
#include "model/permission_table.h"
#include "model/row_filter.h"
#include "qirra/data_failure.h"

namespace zandrik {

namespace {

using Refusal = CheckObserver::Refusal;

// The first test of the arguments and the table that fails, in the check's order; none when
// all pass.
std::optional<Refusal> FailedTest(const CString& dsn, AFX_LONG userId,
                                  const CString& upperPluginName, const CString& menuId,
                                  const TableHandle& table) {
  if (userId <= 0) return Refusal::kUserId;
  if (upperPluginName.IsEmpty()) return Refusal::kPluginName;
  if (menuId.IsEmpty()) return Refusal::kMenuId;
  if (dsn.IsEmpty()) return Refusal::kDataSourceName;
  if (!table.IsOpen()) return Refusal::kTableNotOpen;
  return std::nullopt;
}

// The workflow id of the function's row; false when the arguments or the table do not allow
// a lookup or there is no row. The table is closed before this returns.
bool ReadWorkflowId(const CString& dsn, AFX_LONG userId, const CString& upperPluginName,
                    const CString& menuId, CString& workflowId, CheckObserver& observer) {
  TableHandle table = TableHandle::Open(dsn, kPermissionTable);
  if (std::optional<Refusal> failed = FailedTest(dsn, userId, upperPluginName, menuId, table)) {
    NoteRefusal(*failed, userId, upperPluginName.View(), menuId.View());
    observer.Refused(*failed);
    return false;
  }
  std::string filter;
  BuildRowFilter(filter, upperPluginName.GetString(), menuId.GetString());
  observer.RowFilter(filter);
  if (LookUpWorkflowId(table, filter.c_str(), workflowId)) return true;
  NoteRefusal(Refusal::kNoRow, userId, upperPluginName.View(), menuId.View());
  observer.Refused(Refusal::kNoRow);
  return false;
}

}  // namespace

int CheckOnce(AFX_LONG userId, CString pluginName, CString menuId, CheckObserver* observer) {
  CheckObserver silent;
  CheckObserver& report = observer != nullptr ? *observer : silent;
  CString dsn = ReadDataSourceName();
  if (PermissionsOff(dsn)) {
    NotePermissionsOff(dsn, "the check allows");
    report.PermissionsOff();
    return 1;
  }

  UpperCaseInPlace(pluginName);
  CString workflowId;
  if (!ReadWorkflowId(dsn, userId, pluginName, menuId, workflowId, report)) return 0;
  std::int32_t wanted = DecimalValue(workflowId.GetString());
  report.Row(workflowId.View(), wanted);

  DirectoryHandle directory = OpenDirectory();
  if (ReasonsWanted()) AfxClearDataFailure();
  GroupList groups = ListUserGroups(directory.get(), userId);
  if (groups.empty()) NoteNoGroups(dsn, directory.get(), userId);
  report.Groups(groups);
  // Nobody watches each comparison: the directory may know the answer without the list read.
  bool granted = observer == nullptr
                     ? GrantsNumber(directory.get(), groups, wanted)
                     : VisitGrantedNumbers(groups, [&](const GroupInfo& group, std::int32_t value) {
                         report.Compared(group, value, value == wanted);
                         return value == wanted;
                       });
  if (!granted && !groups.empty()) NoteNotGranted(userId, pluginName.View(), menuId.View(), wanted);
  return granted ? 1 : 0;
}

}  // namespace zandrik
