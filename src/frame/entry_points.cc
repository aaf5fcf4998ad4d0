// The exported entry points. Each only delegates; the boundary's own rule, that a null cache
// object answers 0 before anything is looked at, is kept here.
#include <new>
#include <utility>

#include "checks/one_shot_check.h"
#include "checks/zandrik_obj.h"
#include "model/directory_open.h"
#include "zandrik.h"

CGroupUserObj* _ZandrikInitGruObj() { return zandrik::OpenDirectory().Release(); }

int _ZandrikFunIsExist(AFX_LONG userId, CString pluginName, CString menuId) {
  return zandrik::CheckOnce(userId, std::move(pluginName), std::move(menuId));
}

CZandrikObj* _FunPvCreate() { return new (std::nothrow) CZandrikObj(); }

int _FunPvInitObj(CZandrikObj* obj, AFX_LONG userId) {
  return obj == nullptr ? 0 : obj->InitObj(userId);
}

int _FunPvIsFunExist(CZandrikObj* obj, CString pluginName, AFX_LONG menuId) {
  return obj == nullptr ? 0 : obj->IsFunExist(std::move(pluginName), menuId);
}

void _FunPvDelete(CZandrikObj* obj) { delete obj; }
