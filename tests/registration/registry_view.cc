/*
 * Reads back what a data source holds into plain values and checks such values against each other.
 * ReadState joins ReadRows and ReadGroups into one RegistrationState, and ExpectSoundPart takes
 * two of these, the state under test and that of a whole run. Rows are sorted as they are read,
 * and the check's binary search depends on that order; groups keep the order in which the platform
 * lists them.
 */
#include "registry_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "escaped.h"
#include "qirra/ado.h"
#include "qirra/cstring.h"
#include "qirra/wk.h"

namespace zandrik::testing {

namespace {

// A field that fills all N bytes has no terminator; strnlen stops at N, so nothing past the array
// is read.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

std::string Field(CWorkArea* area, const char* column) {
  CString value;
  _AdoGetField(area, column, value, "");
  return std::string(value.View());
}

constexpr std::size_t kSequenceDigits = 6;

}  // namespace

void PrintTo(const StoredRow& r, std::ostream* out) {
  *out << "{" << Escaped(r.pluginId) << ", " << Escaped(r.pluginName) << ", "
       << Escaped(r.pluginDescription) << ", " << Escaped(r.menuId) << ", " << Escaped(r.menuName)
       << ", " << Escaped(r.workflowId) << "}";
}

void PrintTo(const StoredGroup& g, std::ostream* out) {
  *out << "{" << Escaped(g.name) << ", code " << g.code << ", key " << Escaped(g.workflowId) << ", "
       << Escaped(g.address) << ", level " << g.level << ", type " << g.groupType << "}";
}

std::vector<StoredRow> ReadRows(const std::string& dsn) {
  std::vector<StoredRow> rows;
  CWorkArea* area = _AdoOpenFileArea(dsn.c_str(), "FUN_PERMISSIONS");
  // A table that does not open gives an empty result and no test failure; the area goes to
  // _AdoCloseArea on both paths.
  if (_AdoIsOpenArea(area) != 0) {
    _AdoGetRecordset(area, "", 1);
    for (; _AdoRcdIsEof(area) == 0; _AdoMoveNext(area)) {
      rows.push_back({Field(area, "PLUGINID"), Field(area, "PLUGINNAME"), Field(area, "PLUGINDES"),
                      Field(area, "MENUID"), Field(area, "MENUNAME"), Field(area, "WORKFLOWID")});
    }
  }
  _AdoCloseArea(area);
  // Makes two reads comparable with == whatever order the table gave. Fields compare as text,
  // pluginId first, so "10" comes before "2".
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<StoredGroup> ReadGroups(const std::string& dsn) {
  std::vector<StoredGroup> groups;
  CGroupUserObj* handle = _wkCreateGroupUserObj();
  CDbConnection connection;
  // Zero means no connection data: the result stays empty and the handle is still deleted below.
  if (_AdoGetConnectionInfo(dsn.c_str(), &connection, 1) != 0) {
    _wkSetGroupUserDsnLogPsw(handle, connection.m_dsn, connection.m_login, connection.m_password);
    GroupInfo* list = nullptr;
    int count = _wkGetGroupsBelow(handle, "", &list);
    for (int i = 0; i < count; ++i) {
      // Each entry is copied into strings of its own, so the result needs neither `list` nor the
      // handle afterwards.
      const GroupInfo& g = list[i];
      groups.push_back(
          {Text(g.name), Text(g.code), Text(g.workflowId), Text(g.address), g.level, g.groupType});
    }
  }
  _wkDeleteGroupUserObj(handle);
  return groups;
}

// A level without groups has no entry at all, not a zero: levels 1, 2, 2 give {1: 1, 2: 2}.
std::map<int, int> CountByLevel(const std::vector<StoredGroup>& groups) {
  std::map<int, int> counts;
  for (const StoredGroup& group : groups) ++counts[group.level];
  return counts;
}

StoredGroup GroupWithKey(const std::vector<StoredGroup>& groups, int level,
                         const std::string& workflowId) {
  std::vector<StoredGroup> found;
  for (const StoredGroup& group : groups)
    if (group.level == level && group.workflowId == workflowId) found.push_back(group);
  if (found.size() != 1) {
    // Does not stop the test: the caller goes on with an empty group of level 0.
    ADD_FAILURE() << found.size() << " groups of level " << level << " keyed " << workflowId;
    return {};
  }
  return found[0];
}

std::string ParentCode(const StoredGroup& group) {
  // Keeps the unsigned subtraction below from wrapping, which would return the whole code.
  // "000001000002" gives "000001"; a code of exactly six digits gives "".
  if (group.code.size() < kSequenceDigits) return "";
  return group.code.substr(0, group.code.size() - kSequenceDigits);
}

RegistrationState ReadState(const std::string& dsn) { return {ReadRows(dsn), ReadGroups(dsn)}; }

void ExpectSoundPart(const RegistrationState& state, const RegistrationState& whole,
                     const std::string& context) {
  std::map<std::string, int> levels;
  // Filled before any check, so a parent may stand after its child in the list.
  for (const StoredGroup& group : state.groups) levels[group.code] = group.level;
  std::set<std::pair<int, std::string>> keys;
  for (const StoredGroup& group : state.groups) {
    if (group.level > 1) {
      auto parent = levels.find(ParentCode(group));
      EXPECT_TRUE(parent != levels.end() && parent->second == group.level - 1)
          << context << ": no parent for " << ::testing::PrintToString(group);
    }
    // insert reports false for a pair already seen. The level is part of the pair, so one key at
    // two levels passes.
    EXPECT_TRUE(keys.insert({group.level, group.workflowId}).second)
        << context << ": key twice: " << ::testing::PrintToString(group);
    // Compares whole groups: a node with the right key but another code or address fails too.
    EXPECT_TRUE(std::find(whole.groups.begin(), whole.groups.end(), group) != whole.groups.end())
        << context
        << ": a node that a whole run does not make: " << ::testing::PrintToString(group);
  }
  // binary_search needs whole.rows in the order of StoredRow's <=>, as ReadRows leaves it; a state
  // built by hand must be sorted first.
  for (const StoredRow& row : state.rows)
    EXPECT_TRUE(std::binary_search(whole.rows.begin(), whole.rows.end(), row))
        << context << ": a row that a whole run does not write: " << ::testing::PrintToString(row);
}

}  // namespace zandrik::testing
