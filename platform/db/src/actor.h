// Who the writes of this process are made for (SetActor in qirra/db.h), as the backends read it
// when they open a connection. Internal to qirra_db.
#pragma once

#include <string>

namespace qirra::db::detail {

struct ActorSetting {
  std::string actor;        // code page 936
  std::string recordTable;  // SQLite: the table whose new rows take it
};

// The setting made by SetActor, or null while none is; it lives as long as the process.
const ActorSetting* Actor() noexcept;

}  // namespace qirra::db::detail
