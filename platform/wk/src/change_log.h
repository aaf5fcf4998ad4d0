// The record of changes of memberships (wk_change_log): triggers on wk_memberships add a row
// for every membership granted or revoked, whoever writes (the directory, the tool, a host, a
// script by SQL), in the writer's transaction; administration tools add summary rows of their
// own (a registration, an import, a prune, a restore, a trim). Nothing the checks do reads it.
//
// Columns: seq (above that of every entry kept before it), changed_at (UTC,
// "YYYY-MM-DDTHH:MM:SS.mmmZ", so that text order is time order), change ("granted", "revoked", or a
// summary's word), user_id, node_key and node_code (the group's workflowId and code; null in a
// summary), detail (a summary's text), login, application and client (PostgreSQL: session_user,
// application_name and inet_client_addr() of the writing session; null on SQLite), actor (what the
// writing process said of itself through qirra::db::SetActor, null for any other writer).
//
// On PostgreSQL the triggers' function runs with its owner's rights (SECURITY DEFINER, with a
// search_path fixed to the tables' schema), so a writer of memberships needs no right on the
// record, and a role that is granted nothing on wk_change_log can neither read nor change it. The
// statement-level triggers read the rows through transition tables, so a write of many rows costs
// one insert into the record; a TRUNCATE is recorded as the revocation of every membership.
#pragma once

#include <string_view>

#include "qirra/db.h"

namespace qirra::wk {

inline constexpr char kChangeLogTable[] = "wk_change_log";

// Statements that make the table when it is missing and its triggers again (so each stands as
// written here): part of the driver's schema text, run by init-db.
std::string_view ChangeLogSchema(db::Driver driver);

}  // namespace qirra::wk
