// What registration left in a data source, read through the platform's own operations: the
// rows of FUN_PERMISSIONS and the groups of the function tree. Every reader releases what it
// opens.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zandrik::testing {

struct StoredRow {
  std::string pluginId, pluginName, pluginDescription, menuId, menuName, workflowId;
  friend bool operator==(const StoredRow&, const StoredRow&) = default;
  friend auto operator<=>(const StoredRow&, const StoredRow&) = default;
};
void PrintTo(const StoredRow& row, std::ostream* out);

struct StoredGroup {
  std::string name, code, workflowId, address;
  int level = 0;
  int groupType = 0;
  friend bool operator==(const StoredGroup&, const StoredGroup&) = default;
};
void PrintTo(const StoredGroup& group, std::ostream* out);

// Every row, sorted.
std::vector<StoredRow> ReadRows(const std::string& dsn = "perm");
// Every group, ordered by code.
std::vector<StoredGroup> ReadGroups(const std::string& dsn = "perm");

// The groups by level.
std::map<int, int> CountByLevel(const std::vector<StoredGroup>& groups);
// The group keyed `workflowId` at `level`; fails the test and gives an empty group when there
// is not exactly one.
StoredGroup GroupWithKey(const std::vector<StoredGroup>& groups, int level,
                         const std::string& workflowId);
// The code of the group's parent: generated codes are the parent's code and six digits.
std::string ParentCode(const StoredGroup& group);

// Every row and every group of a data source.
struct RegistrationState {
  std::vector<StoredRow> rows;
  std::vector<StoredGroup> groups;
  bool operator==(const RegistrationState&) const = default;
};
RegistrationState ReadState(const std::string& dsn = "perm");

// What must hold of any state that registration leaves, cut off or not, next to the state
// `whole` of one uninterrupted run: every node but the root below a node one level up, no key
// twice at a level, and no row or node that the whole run does not write just so (codes
// included). Failures name `context`.
void ExpectSoundPart(const RegistrationState& state, const RegistrationState& whole,
                     const std::string& context);

}  // namespace zandrik::testing
