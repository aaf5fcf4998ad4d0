// The record of changes as the tool keeps and reads it. The triggers that init-db makes on the
// membership table record every membership granted or revoked, whoever writes
// (platform/wk/src/change_log.h: table wk_change_log); the tool adds who it is to each of its
// connections (DeclareActor) and a summary entry for each of its writes that no membership
// trigger tells: a registration, an import, a prune, a restore, a trim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qirra/db.h"

namespace zandrik::cli {

inline constexpr char kChangeLogTable[] = "wk_change_log";

// Makes every connection of the process carry the operating-system user, the host name and the
// tool's command line `arguments` (UTF-8, argv[0] first), for the triggers to record.
void DeclareActor(const std::vector<std::string>& arguments);

// Adds a summary entry (`change` such as "import"; `detail` UTF-8) on `connection`, in the
// transaction it is in. Throws a setup error when the record cannot be written (a data source
// made before the record was: run init-db).
void RecordSummary(qirra::db::Connection& connection, const std::string& dsn, const char* change,
                   const std::string& detail);

// The same on a connection of its own, for commands that write through the library
// (register) or replace the whole store (restore).
void RecordSummary(const std::string& dsn, const char* change, const std::string& detail);

// The same, for a write that is done already: when the record cannot be written (a data
// source whose schema predates it), a note on stderr says so and how to add it.
void RecordSummaryOrNote(const std::string& dsn, const char* change, const std::string& detail);

struct ChangeEntry {
  std::int64_t seq = 0;
  std::string time;                        // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string change;                      // granted, revoked, or a summary's word
  std::optional<std::int64_t> user;        // null in a summary
  std::string key, code, detail;           // UTF-8; empty where null
  std::string login, application, client;  // PostgreSQL's session; empty on SQLite
  std::string osUser, host, command;       // what the tool said of itself; empty otherwise
};

struct ChangeFilter {
  std::optional<std::int64_t> user;
  std::optional<std::string> key;  // code page 936
  std::string since;               // normalized (NormalizeTime), "" for all
};

// The entries that `filter` lets through, oldest first.
std::vector<ChangeEntry> ReadChanges(const std::string& dsn, const ChangeFilter& filter);

// Removes the entries older than `before` (normalized) and records that it did, in one
// transaction; how many were removed.
std::int64_t TrimChanges(const std::string& dsn, const std::string& before);

// A time as typed (UTC: YYYY-MM-DD, or with THH:MM, :SS, .fff, a trailing Z; a blank for T)
// in the record's form, "YYYY-MM-DDTHH:MM:SS.mmmZ". Throws a usage error naming `what`
// otherwise.
std::string NormalizeTime(const std::string& typed, const char* what);

}  // namespace zandrik::cli
