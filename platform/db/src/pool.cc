// Connection pools, one per database and set of credentials, shared by every thread.
//
// The pools are never destroyed (a lease may be returned during exit); DropIdleConnections
// closes what they hold. When an application object ends (the library that uses the pools is
// unloaded while this one stays loaded) the idle connections are closed; when this library is
// unloaded or the process exits normally, the idle connections are closed and every lease
// returned later closes its own. The last connection to an SQLite database then folds the log
// into the file and removes it, so the file alone is complete (a copy of it is a backup). A
// pool is keyed by the password too, not only by the login: a connection opened with one
// password must not be lent to a caller who gave another.
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "backends.h"
#include "qirra/db.h"
#include "qirra/winapp.h"

namespace qirra::db {
namespace {

// Connections beyond this many idle ones are closed when returned.
constexpr std::size_t kMaxIdlePerPool = 16;

std::atomic<int> liveConnections{0};
// Set once the library's own objects are being destroyed: nothing is kept idle any more.
std::atomic<bool> closing{false};

struct PoolKey {
  Driver driver;
  std::string target;  // SQLite: the file; PostgreSQL: the conninfo
  bool readOnly;
  bool notifyChanges;
  int idleTimeoutSeconds;
  bool transactionPooler;
  std::string listenConninfo;
  Credentials credentials;

  bool operator<(const PoolKey& other) const {
    return std::tie(driver, target, readOnly, notifyChanges, idleTimeoutSeconds, transactionPooler,
                    listenConninfo, credentials.login(), credentials.password()) <
           std::tie(other.driver, other.target, other.readOnly, other.notifyChanges,
                    other.idleTimeoutSeconds, other.transactionPooler, other.listenConninfo,
                    other.credentials.login(), other.credentials.password());
  }
};

void Close(std::unique_ptr<Connection> connection) {
  if (!connection) return;
  connection.reset();
  --liveConnections;
}

}  // namespace

class Pool {
 public:
  Pool(DataSource source, Credentials credentials)
      : source_(std::move(source)), credentials_(std::move(credentials)) {}

  // The connection `serial` when it is idle here (a parked lease's), taken without a look at
  // the server; else as TakeIdle; else a new one. Null when none can be opened.
  std::unique_ptr<Connection> TakeBack(std::uint64_t serial) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if ((*it)->serial() != serial) continue;
        std::unique_ptr<Connection> connection = std::move(*it);
        idle_.erase(it);
        return connection;
      }
    }
    if (std::unique_ptr<Connection> connection = TakeIdle()) return connection;
    return Open(OpenMode::kExisting);
  }

  std::unique_ptr<Connection> Open(OpenMode mode) {
    std::unique_ptr<Connection> connection = detail::OpenConnection(source_, credentials_, mode);
    if (connection) ++liveConnections;
    return connection;
  }

  // An idle connection that is still usable, or null. One that broke while idle (its file
  // was replaced) is closed instead.
  std::unique_ptr<Connection> TakeIdle() {
    for (;;) {
      std::unique_ptr<Connection> connection;
      {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return nullptr;
        connection = std::move(idle_.back());
        idle_.pop_back();
      }
      if (!connection->Broken()) return connection;
      Close(std::move(connection));
    }
  }

  void Return(std::unique_ptr<Connection> connection) {
    // Made ready outside the lock: the connection is still this thread's alone. Recycle fails
    // for a broken connection.
    if (closing.load(std::memory_order_relaxed) || !connection->Recycle())
      return Close(std::move(connection));
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kMaxIdlePerPool) {
        idle_.push_back(std::move(connection));
        return;
      }
    }
    Close(std::move(connection));
  }

  void DropIdle() {
    std::vector<std::unique_ptr<Connection>> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(idle_);
    }
    for (auto& connection : dropped) Close(std::move(connection));
  }

  static Lease Lend(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection) {
    Lease lease;
    lease.connection_ = std::move(connection);
    lease.pool_ = std::move(pool);
    return lease;
  }

 private:
  const DataSource source_;
  const Credentials credentials_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

namespace {

class Pools {
 public:
  std::shared_ptr<Pool> For(const DataSource& source, const Credentials& credentials) {
    PoolKey key{source.driver,
                source.driver == Driver::kSqlite ? source.path : source.conninfo,
                source.readOnly,
                source.notifyChanges,
                source.idleTimeoutSeconds,
                source.transactionPooler,
                source.listenConninfo,
                credentials};
    std::lock_guard lock(mutex_);
    std::shared_ptr<Pool>& pool = pools_[std::move(key)];
    if (!pool) pool = std::make_shared<Pool>(source, credentials);
    return pool;
  }

  void DropIdle() {
    std::lock_guard lock(mutex_);
    for (auto it = pools_.begin(); it != pools_.end();) {
      it->second->DropIdle();
      // A pool that no lease refers to is forgotten, and its key's password wiped with it.
      if (it->second.use_count() == 1)
        it = pools_.erase(it);
      else
        ++it;
    }
  }

 private:
  std::mutex mutex_;
  std::map<PoolKey, std::shared_ptr<Pool>> pools_;
};

void DropIdleAtAppEnd() { DropIdleConnections(); }

Pools& AllPools() {
  static Pools* pools = [] {
    // The library that uses the pools may be unloaded while this one stays (a host unloads
    // it): its application object's end closes the idle connections then.
    AfxOnAppEnd(&DropIdleAtAppEnd);
    return new Pools;  // never destroyed: leases may come back during exit
  }();
  return *pools;
}

// Constructed when the library is loaded, before any pool is used, so destroyed at unload or
// normal exit after every object of the libraries and hosts that were loaded after it.
struct CloseAtExit {
  CloseAtExit() = default;
  CloseAtExit(const CloseAtExit&) = delete;
  CloseAtExit& operator=(const CloseAtExit&) = delete;
  ~CloseAtExit() {
    closing.store(true, std::memory_order_relaxed);
    AllPools().DropIdle();
  }
};
CloseAtExit closeAtExit;

}  // namespace

Lease::Lease(Lease&& other) noexcept
    : connection_(std::move(other.connection_)),
      pool_(std::move(other.pool_)),
      parked_(std::exchange(other.parked_, 0)) {}

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    reset();
    connection_ = std::move(other.connection_);
    pool_ = std::move(other.pool_);
    parked_ = std::exchange(other.parked_, 0);
  }
  return *this;
}

void Lease::Park() {
  if (!connection_ || !pool_) return;
  parked_ = connection_->serial();
  pool_->Return(std::move(connection_));
}

bool Lease::Resume() {
  if (parked_ == 0) return connection_ != nullptr;
  connection_ = pool_->TakeBack(parked_);
  if (connection_) parked_ = 0;
  return connection_ != nullptr;
}

Lease::~Lease() { reset(); }

void Lease::reset() {
  parked_ = 0;
  if (connection_) {
    if (pool_)
      pool_->Return(std::move(connection_));
    else
      Close(std::move(connection_));
  }
  pool_.reset();
}

Lease Acquire(const DataSource& source, const Credentials& credentials, OpenMode mode) {
  std::shared_ptr<Pool> pool = AllPools().For(source, credentials);
  std::unique_ptr<Connection> connection = pool->TakeIdle();
  if (!connection) connection = pool->Open(mode);
  if (!connection) return {};
  return Pool::Lend(std::move(pool), std::move(connection));
}

int LiveConnectionCount() { return liveConnections.load(); }

void DropIdleConnections() { AllPools().DropIdle(); }

}  // namespace qirra::db
