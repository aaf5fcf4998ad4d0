/*
 * Binds a handle to a data source and lends it connections. Bind stores the name, credentials and
 * registry entry; Borrow and Connect refresh that entry if the registry changed, then acquire a
 * lease with it. Borrow first ends any open node write, which Connect leaves alone.
 */
#include "handle.h"

#include <atomic>
#include <new>
#include <string>

#include "qirra/no_throw.h"
#include "qirra/os.h"

namespace {

std::atomic<int> liveHandles{0};

}  // namespace

CGroupUserObj::CGroupUserObj() { ++liveHandles; }

CGroupUserObj::~CGroupUserObj() { --liveHandles; }

bool CGroupUserObj::Bind(const char* dsn, const char* login, const char* password) {
  // Commits a pending node write on the connection that drew its code, before the binding changes.
  nodeWrite.Settle();
  nodeWrite.Forget();
  groups.clear();
  users.clear();
  dsn_ = dsn != nullptr ? dsn : "";
  std::string secret = password != nullptr ? password : "";
  credentials_ = qirra::db::Credentials(login != nullptr ? login : "", secret);
  // Destroying a string frees its memory without clearing it, so this copy is wiped explicitly.
  qirra::os::Wipe(secret);
  source_ = qirra::db::FindDataSource(dsn_, &registryStamp_);
  return source_.has_value();
}

qirra::db::Lease CGroupUserObj::Borrow(qirra::db::OpenMode mode) {
  nodeWrite.Settle();
  nodeWrite.Forget();
  FollowRegistry();
  if (!source_) return {};
  return qirra::db::Acquire(*source_, credentials_, mode);
}

qirra::db::Lease CGroupUserObj::Connect() const {
  FollowRegistry();
  if (!source_) return {};
  return qirra::db::Acquire(*source_, credentials_);
}

void CGroupUserObj::FollowRegistry() const {
  // An empty name is not looked up again here.
  if (!dsn_.empty() && !qirra::UntouchedSinceStamp(registryStamp_))
    source_ = qirra::db::FindDataSource(dsn_, &registryStamp_);
}

CGroupUserObj* _wkCreateGroupUserObj() { return new (std::nothrow) CGroupUserObj(); }

int _wkSetGroupUserDsnLogPsw(CGroupUserObj* handle, const char* dsn, const char* login,
                             const char* password) {
  if (handle == nullptr) return 0;
  return qirra::AnswerOrFailure(0, [&] {
    if (!handle->Bind(dsn, login, password)) return 0;
    // A known name alone does not give 1: a connection must open too. If it fails, the new binding
    // stays.
    return handle->Borrow() ? 1 : 0;
  });
}

void _wkDeleteGroupUserObj(CGroupUserObj* handle) { delete handle; }

int _wkLiveHandleCount() { return liveHandles.load(); }
