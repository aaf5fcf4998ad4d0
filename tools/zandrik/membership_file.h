// The memberships as text, for export and import: one JSON object a line (UTF-8),
//   {"function":"CHART 1","key":"1300001","name":"新建图表","user":7}
// with the members' of each node: the user id, the node's key (what import goes by: codes
// differ between stores), and for people the node's PLUGIN MENU (null for a node that is no
// function) and name. Lines are sorted by user, then key (bytes), and written with sorted
// object keys, so two exports of the same memberships are the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zandrik::cli {

struct MembershipLine {
  std::int64_t user = 0;
  std::string key;       // code page 936
  std::size_t line = 0;  // where it stood in the file, from 1
};

// The line of a membership of a node is the node's part (UTF-8 fields), the same for each of
// its members, followed by the user and the line's end: MembershipLineStart(...) + user +
// kMembershipLineEnd (object keys are sorted, and "user" is the last).
std::string MembershipLineStart(const std::string& key, const std::optional<std::string>& function,
                                const std::string& name);
inline constexpr char kMembershipLineEnd[] = "}\n";

// FILE whole, or stdin for "-". Throws a usage error (exit 2) when it cannot be read, whose
// fix asks for `wanted` (e.g. "a file that 'zandrik export' wrote").
std::string ReadWholeInput(const std::string& typed, const std::string& wanted);

// The memberships of a file's text. Blank lines are skipped; any other line must be an object
// with "user" (a user id) and "key" (a text that code page 936 holds); other members are not
// read. Throws a usage error (exit 2) naming `shown` and the first bad line's number.
std::vector<MembershipLine> ParseMembershipLines(const std::string& text, const std::string& shown);

}  // namespace zandrik::cli
