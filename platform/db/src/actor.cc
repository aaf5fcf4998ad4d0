#include "actor.h"

#include <atomic>

#include "qirra/db.h"

namespace qirra::db {
namespace {

// Set before the process opens connections on other threads; never freed, so that every
// connection opened after it reads the whole setting.
std::atomic<const detail::ActorSetting*> g_actor{nullptr};

}  // namespace

void SetActor(std::string actor, std::string sqliteRecordTable) {
  g_actor.store(new detail::ActorSetting{std::move(actor), std::move(sqliteRecordTable)},
                std::memory_order_release);
}

namespace detail {

const ActorSetting* Actor() noexcept { return g_actor.load(std::memory_order_acquire); }

}  // namespace detail
}  // namespace qirra::db
