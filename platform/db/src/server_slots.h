// What the process learnt of each PostgreSQL server's connection slots: its max_connections,
// read by every new session at its set-up, so that a connect that the server refuses for want
// of a free slot can name the limit. Safe to call from many threads; internal to qirra_db.
#pragma once

#include <string>

namespace qirra::db::detail {

// Notes that `server` (a data source's conninfo) allows `maxConnections` connections.
void NoteMaxConnections(const std::string& server, int maxConnections);

// The max_connections last noted for `server`; 0 when no session to it was ever made.
int KnownMaxConnections(const std::string& server);

// Why a connect was refused for want of a free slot, for people:
// "the server has no free connection slots (max_connections N)".
std::string NoFreeSlotsProblem(const std::string& server);

}  // namespace qirra::db::detail
