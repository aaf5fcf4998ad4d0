// The directory's tables: one DDL text, with the few fragments that differ between drivers
// (column types, id generation, the byte-order collation that `ORDER BY code` relies on)
// filled in per driver. Every statement of the directory's other SQL is written to run
// unchanged on each driver.
//
// Tables:
//   wk_groups         one row a group: every GroupInfo field, `code` unique, `workflow_id`
//                     and `name` indexed, `id` increasing in creation order; the reserved
//                     bytes as hex text (`reserved_head_hex`, `reserved_tail_hex`).
//   wk_memberships    (user_id, group_id), one row a membership.
//   wk_code_sequences (parent, last_used): the last sequence number handed out below a code.
//   wk_list_stamps    the stamps that every write of wk_groups or wk_memberships moves
//                     (change_stamp.h).
//   wk_change_log     the record of every change of a membership, kept by triggers
//                     (change_log.h).
#pragma once

#include <string_view>

#include "qirra/db.h"

namespace qirra::wk {

// Every table of the directory (each of which the change signal watches).
inline constexpr const char* kTables[] = {"wk_groups", "wk_memberships", "wk_code_sequences",
                                          "wk_list_stamps", "wk_change_log"};

// Statements that create whatever is missing; empty for a driver without a schema. The text
// lives as long as the process.
std::string_view SchemaFor(db::Driver driver);

}  // namespace qirra::wk
