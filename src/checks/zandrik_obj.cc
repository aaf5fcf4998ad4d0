#include "checks/zandrik_obj.h"

#include "bindings/directory_calls.h"
#include "bindings/directory_open.h"
#include "checks/granted_numbers.h"
#include "checks/row_lookup.h"
#include "config/data_source.h"
#include "model/cp936_text.h"
#include "model/decimal_value.h"
#include "model/group_fields.h"
#include "model/permission_table.h"
#include "model/row_filter.h"

namespace {
// Room for a typical filter, so that the first checks take no memory either.
constexpr std::size_t kFilterReserve = 160;
}  // namespace

CZandrikObj::CZandrikObj()
    : m_dsn(zandrik::ReadDataSourceName()), m_groupObj(zandrik::OpenDirectory()) {
  m_filter.reserve(kFilterReserve);
}

CZandrikObj::~CZandrikObj() {
  m_groupObj.Reset();
  m_funcGroups.Clear();
  m_area.Close();
}

int CZandrikObj::InitObj(AFX_LONG userId) {
  // Whether the table opened is told by each check; the kind is asked by the group load.
  m_area.Reopen(m_dsn, zandrik::kPermissionTable);
  m_userId = userId;
  return LoadUserGroups();
}

int CZandrikObj::LoadUserGroups() {
  m_funcGroups.Clear();
  if (zandrik::PermissionsOff(m_dsn)) return 0;
  if (m_userId <= 0) return 0;

  zandrik::GroupList groups = zandrik::ListUserGroups(m_groupObj.get(), m_userId);
  m_funcGroups.Reserve(groups.size());
  zandrik::VisitGrantedNumbers(groups, [this](const GroupInfo& group, std::int32_t number) {
    if (number > 0) m_funcGroups.InsertOrAssign(number, CString(zandrik::ReadField(group.name)));
    return false;
  });
  return groups.empty() ? 0 : 1;
}

int CZandrikObj::IsFunExist(CString& pluginName, AFX_LONG menuId) {
  if (zandrik::PermissionsOff(m_dsn)) return 1;
  if (!m_area.IsOpen()) return 0;

  zandrik::UpperCaseInPlace(pluginName);
  zandrik::BuildRowFilter(m_filter, pluginName.View(), menuId);
  if (!zandrik::LookUpWorkflowId(m_area, m_filter.c_str(), m_workflowId)) return 0;
  std::int32_t number = zandrik::DecimalValue(m_workflowId.GetString());
  // Only function numbers above 0 are in the map, so 0 and below are refused here.
  return m_funcGroups.Contains(number) ? 1 : 0;
}
