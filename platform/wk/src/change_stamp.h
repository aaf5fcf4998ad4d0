// The directory's change stamps on SQLite: a one-row table (wk_list_stamps) whose stamps take a
// new random value, through triggers, in the transaction of every insert, update or delete of
// wk_groups or wk_memberships, whoever writes (the directory, the CLI, any other SQLite
// connection): the records' stamp whenever a record may differ under an id that a list holds
// (a group removed, or made under the id of one that stands), the lists' stamp at every write
// that can only change which groups a user's list holds (a group made under a new id, any
// change to memberships); an update of a group leaves its id in an update log
// (wk_group_updates), whose position counts the updates. A user's group list read under the
// stamps is what the tables give while they are the same, even after commits to other tables,
// which move SQLite's commit mark (one mark for the whole file) but no stamp; while the
// records' stamp is the same, the records of the groups in it are still those the tables hold,
// but for the groups that the log names since.
//
// Only what the triggers vouch for counts: a stamp is read only while each trigger stands
// exactly as made here, and it carries the schema version, so that a trigger dropped, changed
// or made again since (when writes may have gone unstamped) leaves nothing vouched. A writer
// that turns triggers off on its own connection (SQLITE_DBCONFIG_ENABLE_TRIGGER) is outside
// this guarantee; nothing in this project does.
//
// On PostgreSQL the same row is moved by one statement-level trigger on each table (after
// insert, update, delete and truncate, enabled ALWAYS so that replicated writes move it too): a
// write of wk_groups moves the records' stamp, one of wk_memberships the lists' stamp;
// but the stamp is never read on its own: a list is asked of the server together with the stamp,
// in one statement and so one snapshot, and the server sends the groups only when the stamp
// differs from the one the caller holds (group_store.cc). Every list is thus still the server's
// answer at the time of the call, at the cost of one short row while nothing changed. The
// stamp counts only while both triggers stand enabled as made here, calling the function as made
// here; its version is a hash of the triggers' and the function's identities, so that anything
// made again since leaves nothing vouched. A writer that disables the triggers (or runs with
// them off, session_replication_role for an ENABLE ALWAYS trigger excepted) is outside this
// guarantee, as on SQLite.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qirra/db.h"

namespace qirra::wk {

struct ChangeStamp {
  std::int64_t records = 0;
  std::int64_t lists = 0;
  std::int64_t schemaVersion = 0;
  std::int64_t updates = 0;  // SQLite: the update log's position
  bool operator==(const ChangeStamp&) const = default;
};

// Statements that make the stamp table and its first stamp, and its triggers again: part of
// the driver's schema text, run by init-db. The text lives as long as the process.
std::string_view ChangeStampSchema(db::Driver driver);

// PostgreSQL: the start of a statement that reads the stamp in the statement's own snapshot,
// `WITH stamp AS (...)`: a table of one row (records, lists, version) while both triggers and
// their function stand as made here, of none otherwise. The statement goes on from it (SELECT
// ... FROM ... stamp ...). The text lives as long as the process.
std::string_view ServerStampWith();

// PostgreSQL: the stamp as it came back with the first statement of the calling thread's current
// call on `connection`, where RideStampAlong had it ride (db::Connection::RideAlong): what the
// tables held at a moment within this call; nullopt when it did not ride in this call or the
// triggers did not stand. RideStampAlong has it ride from the next call on, for as long as
// each call asks for it here.
std::optional<ChangeStamp> StampRiddenInThisCall(db::Connection& connection);
// `besides`: a statement that reads the stamp itself, with which it does not ride.
void RideStampAlong(db::Connection& connection, const db::Statement* besides);

// The stamp as `connection` reads it now (one statement, its own read), while every trigger
// stands as made; nullopt when one does not, when the table is missing, on PostgreSQL (where the
// stamp is read with the list), or when the read fails.
std::optional<ChangeStamp> ReadChangeStamp(db::Connection& connection);

// The ids of the groups updated after the log's position `from` up to `to` (sorted, each once),
// read in one statement; false when the log does not hold every entry between them (or `to` is
// before `from`, or the read fails): then which groups were updated is not known.
bool ReadUpdatedGroups(db::Connection& connection, std::int64_t from, std::int64_t to,
                       std::vector<std::int64_t>* groups);

}  // namespace qirra::wk
