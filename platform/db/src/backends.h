// Opening a connection with the backend of a data source's driver. Internal to qirra_db.
#pragma once

#include <memory>

#include "qirra/db.h"

namespace qirra::db::detail {

// A new connection, or null when it cannot be opened or the driver has no backend yet.
std::unique_ptr<Connection> OpenConnection(const DataSource& source, const Credentials& credentials,
                                           OpenMode mode);

}  // namespace qirra::db::detail
