// The index of the change signal's listeners: one listener for each data source and
// credentials, found without a second copy of any password. The key holds the data source and
// the login only; the listeners of one key (a password changed while the process runs) are told
// apart by comparing the password with each listener's own copy, which is wiped with it.
//
// `Listener` is made from (DataSource, Credentials) and gives the credentials it logs in with
// (`credentials()`). Listeners are never removed: what the index makes lives as long as the
// index. Safe to call from many threads. Internal to qirra_db.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "qirra/db.h"

namespace qirra::db::detail {

template <class Listener>
class ListenerIndex {
 public:
  using Key = std::tuple<std::string, bool, std::string>;

  // What the index keeps for `source` and `credentials`: no password.
  static Key KeyOf(const DataSource& source, const Credentials& credentials) {
    return {source.conninfo, source.readOnly, credentials.login()};
  }

  // The listener of `source` with `credentials`, made at first use.
  std::shared_ptr<Listener> For(const DataSource& source, const Credentials& credentials) {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Listener>>& same = listeners_[KeyOf(source, credentials)];
    for (const std::shared_ptr<Listener>& listener : same)
      if (listener->credentials().password() == credentials.password()) return listener;
    return same.emplace_back(std::make_shared<Listener>(source, credentials));
  }

 private:
  std::mutex mutex_;
  std::map<Key, std::vector<std::shared_ptr<Listener>>> listeners_;
};

}  // namespace qirra::db::detail
