// The exported entry points. Each only delegates; the boundary's own rule, that a null cache
// object answers 0 before anything is looked at, is kept here.
//
// Each call is also one scope of failure notes, which are taken only while ZANDRIK_LOG is set
// (diagnosis/failure_note.h): the functions stay silent otherwise.
//
// Each call is one look at the files that it reads (the settings file, the data-source
// registry, the database file): the platform asks once whether any of them changed, when the
// call first looks (qirra/file_watch.h), instead of at every read.
#include <new>
#include <utility>

#include "bindings/directory_open.h"
#include "checks/one_shot_check.h"
#include "checks/zandrik_obj.h"
#include "diagnosis/failure_note.h"
#include "qirra/file_watch.h"
#include "zandrik.h"

CGroupUserObj* _ZandrikInitGruObj() {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return zandrik::OpenDirectory().Release();
}

int _ZandrikFunIsExist(AFX_LONG userId, CString pluginName, CString menuId) {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return zandrik::CheckOnce(userId, std::move(pluginName), std::move(menuId));
}

CZandrikObj* _FunPvCreate() {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return new (std::nothrow) CZandrikObj();
}

int _FunPvInitObj(CZandrikObj* obj, AFX_LONG userId) {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return obj == nullptr ? 0 : obj->InitObj(userId);
}

int _FunPvIsFunExist(CZandrikObj* obj, CString pluginName, AFX_LONG menuId) {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return obj == nullptr ? 0 : obj->IsFunExist(pluginName, menuId);
}

void _FunPvDelete(CZandrikObj* obj) { delete obj; }
