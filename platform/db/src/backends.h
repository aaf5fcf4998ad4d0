// Opening a connection with the backend of a data source's driver. Internal to qirra_db.
#pragma once

#include <memory>
#include <string>

#include "qirra/db.h"

namespace qirra::db::detail {

// A new connection, or null when it cannot be opened; `*problem` (when not null) then says
// why, never holding the password.
std::unique_ptr<Connection> OpenConnection(const DataSource& source, const Credentials& credentials,
                                           OpenMode mode, std::string* problem = nullptr);

}  // namespace qirra::db::detail
