// The permission cache object behind CZandrikObj*: bound to one user, it answers many checks
// with one row lookup in a table it keeps open and one lookup in a map of the user's function
// numbers.
//
// Ownership: the object owns its directory handle, its table handle and its map; the host
// owns the object from _FunPvCreate to _FunPvDelete. Use: construct, then InitObj, then any
// number of IsFunExist, then destroy; one thread at a time. Nothing is reported: failures
// answer 0.
#pragma once

#include <cstdint>
#include <string>

#include "bindings/directory_handle.h"
#include "bindings/table_handle.h"
#include "checks/function_number_map.h"
#include "qirra/cstring.h"
#include "qirra/types.h"

class CZandrikObj {
 public:
  // Reads the data-source name, which the object keeps for its life, and opens its directory
  // handle (none when the name is empty, permissions are off or the directory fails). Opens
  // no table.
  CZandrikObj();
  CZandrikObj(const CZandrikObj&) = delete;
  CZandrikObj& operator=(const CZandrikObj&) = delete;
  // Deletes the directory handle, empties the map, then closes the table handle (also when
  // the object was never bound, as null).
  virtual ~CZandrikObj();

  // Binds the object to `userId`: closes the table handle of an earlier binding, opens the
  // permission table anew and loads the user's groups. 1 when the user has groups; 0 when the
  // user has none or permissions are off.
  int InitObj(AFX_LONG userId);

  // 1 when permissions are off; else 1 when the row for the upper-cased `pluginName` and
  // `menuId` carries a function number above 0 that one of the bound user's groups carries.
  // `pluginName` is the caller's own copy; it may be upper-cased in place.
  int IsFunExist(CString& pluginName, AFX_LONG menuId);

 private:
  int LoadUserGroups();
  // Notes why a check refused: no row (`number` below 0) or no group carrying `number`.
  void NoteCheckRefused(const CString& pluginName, AFX_LONG menuId, std::int32_t number) const;

  CString m_dsn;
  AFX_LONG m_userId = 0;
  zandrik::DirectoryHandle m_groupObj;
  zandrik::TableHandle m_permissionTable;
  // Function number (above 0) → name of the group that carries it. Only presence is read.
  zandrik::FunctionNumberMap m_funcGroups;

  // Kept between checks so that a check takes no memory of its own once they have grown: the
  // filter of a usual name (ASCII, up to some 120 bytes) in m_filterText, of any other in
  // m_filter.
  char m_filterText[160];
  std::string m_filter;
  CString m_workflowId;
};
