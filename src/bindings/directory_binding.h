// Binding a directory handle to a data source through the data source's connection
// information: the one way in which the library, the tool, the tests and the benchmarks bind
// a handle. Inline, so that hosts of the shared library (the benchmarks) bind as it does
// without linking its objects.
#pragma once

#include "qirra/ado.h"
#include "qirra/wk.h"

namespace zandrik {

enum class Binding {
  kNoConnectionInfo,  // the data-access library gave no connection information; not bound
  kRefused,           // the directory answered 0 to the binding
  kBound,
};

// Asks the data-access library for `dsn`'s connection information and hands its name, login
// and password, in this order, to _wkSetGroupUserDsnLogPsw on `handle` (null is handed on:
// the directory then does nothing). The directory copies the texts; the connection
// information wipes its password when this returns. `dsn` is code page 936, unchanged.
inline Binding BindThroughConnectionInfo(CGroupUserObj* handle, const char* dsn) {
  CDbConnection connection;
  if (_AdoGetConnectionInfo(dsn, &connection, 1) == 0) return Binding::kNoConnectionInfo;
  int bound =
      _wkSetGroupUserDsnLogPsw(handle, connection.m_dsn, connection.m_login, connection.m_password);
  return bound != 0 ? Binding::kBound : Binding::kRefused;
}

// A directory handle of its own, made by the directory and bound to `dsn` as above, deleted
// with _wkDeleteGroupUserObj when it goes: for administration, tests and benchmarks, which
// want a handle whatever the data source's kind (the library opens its own with
// OpenDirectory, directory_open.h). Holds null when the directory makes no handle.
class BoundDirectory {
 public:
  explicit BoundDirectory(const char* dsn)
      : handle_(_wkCreateGroupUserObj()), binding_(BindThroughConnectionInfo(handle_, dsn)) {}
  ~BoundDirectory() {
    if (handle_ != nullptr) _wkDeleteGroupUserObj(handle_);
  }
  BoundDirectory(const BoundDirectory&) = delete;
  BoundDirectory& operator=(const BoundDirectory&) = delete;

  CGroupUserObj* get() const noexcept { return handle_; }
  // How the binding went (a null handle is one that the directory refuses).
  Binding binding() const noexcept { return binding_; }

 private:
  CGroupUserObj* handle_;
  Binding binding_;
};

}  // namespace zandrik
