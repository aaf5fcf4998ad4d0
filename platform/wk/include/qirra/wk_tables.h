// The directory's own tables and the columns that its statements read and write, by the names
// under which _wkCreateSchema makes them: for administration tools that must tell whether a
// database holds a directory (a missing table or column, not an empty directory), since the
// directory offers no call that tells. The change stamps' table, made at the first write, is
// not among them.
#pragma once

#include <array>
#include <span>

namespace qirra::wk {

struct TableShape {
  const char* name;
  std::span<const char* const> columns;
};

inline constexpr const char* kGroupColumns[] = {
    "id",          "code",  "name",       "workflow_id",       "address",          "extra_text1",
    "extra_text2", "level", "group_type", "reserved_head_hex", "reserved_tail_hex"};
inline constexpr const char* kMembershipColumns[] = {"user_id", "group_id"};
inline constexpr const char* kCodeSequenceColumns[] = {"parent", "last_used"};

inline constexpr std::array<TableShape, 3> kDirectoryTables = {{
    {"wk_groups", kGroupColumns},
    {"wk_memberships", kMembershipColumns},
    {"wk_code_sequences", kCodeSequenceColumns},
}};

}  // namespace qirra::wk
