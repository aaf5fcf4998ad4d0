#include "checks/zandrik_obj.h"

#include <string>

#include "bindings/directory_calls.h"
#include "bindings/directory_open.h"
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

CZandrikObj::CZandrikObj()
    : m_dsn(zandrik::ReadDataSourceName()), m_groupObj(zandrik::OpenDirectory()) {}

CZandrikObj::~CZandrikObj() {
  m_groupObj.Reset();
  m_funcGroups.Clear();
  m_permissionTable.Close();
}

int CZandrikObj::InitObj(AFX_LONG userId) {
  // Whether the table opened is told by each check; the kind is asked by the group load.
  m_permissionTable.Reopen(m_dsn, zandrik::kPermissionTable);
  m_userId = userId;
  return LoadUserGroups();
}

int CZandrikObj::LoadUserGroups() {
  m_funcGroups.Clear();
  if (zandrik::PermissionsOff(m_dsn)) {
    zandrik::NotePermissionsOff(m_dsn, "every check allows");
    return 0;
  }
  if (m_userId <= 0) {
    zandrik::NoteRefusal(zandrik::CheckObserver::Refusal::kUserId, m_userId, {}, {});
    return 0;
  }

  if (zandrik::ReasonsWanted()) AfxClearDataFailure();
  zandrik::GroupList groups = zandrik::ListUserGroups(m_groupObj.get(), m_userId);
  if (groups.empty()) zandrik::NoteNoGroups(m_dsn, m_groupObj.get(), m_userId);
  m_funcGroups.Reserve(groups.size());
  zandrik::VisitGrantedNumbers(groups, [this](const GroupInfo& group, std::int32_t number) {
    if (number > 0) m_funcGroups.InsertOrAssign(number, CString(zandrik::ReadField(group.name)));
    return false;
  });
  return groups.empty() ? 0 : 1;
}

void CZandrikObj::NoteCheckRefused(const CString& pluginName, AFX_LONG menuId,
                                   std::int32_t number) const {
  std::string menu = std::to_string(menuId);
  if (number < 0)
    zandrik::NoteRefusal(zandrik::CheckObserver::Refusal::kNoRow, m_userId, pluginName.View(),
                         menu);
  else
    zandrik::NoteNotGranted(m_userId, pluginName.View(), menu, number);
}

int CZandrikObj::IsFunExist(CString& pluginName, AFX_LONG menuId) {
  if (zandrik::PermissionsOff(m_dsn)) return 1;
  if (!m_permissionTable.IsOpen()) return 0;

  // The name is upper-cased as the filter is written; the caller's copy itself only when the
  // filter needs the general path or a note tells the name.
  const char* filter = m_filterText;
  if (zandrik::WriteRowFilterUpperCasingAscii(m_filterText, sizeof m_filterText, pluginName.View(),
                                              menuId) == 0) {
    zandrik::UpperCaseInPlace(pluginName);
    zandrik::BuildRowFilter(m_filter, pluginName.View(), menuId);
    filter = m_filter.c_str();
  } else if (zandrik::ReasonsWanted()) {
    zandrik::UpperCaseInPlace(pluginName);
  }
  if (!zandrik::LookUpWorkflowId(m_permissionTable, filter, m_workflowId)) {
    if (zandrik::ReasonsWanted()) NoteCheckRefused(pluginName, menuId, -1);
    return 0;
  }
  std::int32_t number = zandrik::DecimalValue(m_workflowId.GetString());
  // Only function numbers above 0 are in the map, so 0 and below are refused here.
  if (m_funcGroups.Contains(number)) return 1;
  if (zandrik::ReasonsWanted()) NoteCheckRefused(pluginName, menuId, number);
  return 0;
}
