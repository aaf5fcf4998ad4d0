// The data sets that the check benchmarks run on, each made once, at first use (on the main
// thread: threaded benchmarks make theirs in a Setup hook).
//
// - The check data set: a catalogue of checkPlugins × checkMenus entries registered through
//   the library (_ZandrikInit). kManyGroupsUser holds the first grantedMenusPerPlugin entries
//   of every plug-in; kFewGroupsUser holds menu 1 of the first fewGroups plug-ins.
// - The large table: bigTableRows rows loaded directly into FUN_PERMISSIONS, with menu nodes
//   (made through the library's tree writer) for bigTableGranted random rows, all held by
//   kManyGroupsUser.
// - Users of scaleGroups groups (the first entries that kManyGroupsUser holds), and
//   turnUsers users of checkPlugins groups each (user k holds menu k + 1 of every plug-in;
//   beyond the catalogue's menus, one menu of each plug-in in a mix of its own), checked in
//   turn.
//
// Keys come in a fixed pseudo-random order (fixed seed), so every run checks the same keys.
// Each database is checkpointed once made, as a database that hosts read has settled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_shape.h"
#include "qirra/types.h"

namespace zandrik::bench {

inline constexpr AFX_LONG kFewGroupsUser = 1;
inline constexpr AFX_LONG kManyGroupsUser = 2;
inline constexpr AFX_LONG kFirstScaleUser = 100;
inline constexpr AFX_LONG kFirstTurnUser = 200;
// Granted and refused a group in turn, between checks of other users (Committer).
inline constexpr AFX_LONG kCommittingUser = 90000;

struct CheckKey {
  std::string plugin;    // as stored: upper case
  std::int32_t menu;     // the cached check's menu id
  std::string menuText;  // the one-shot check's menu id
};

// A user and the rows it holds, in a fixed pseudo-random order.
struct GroupedUser {
  AFX_LONG id = 0;
  int groups = 0;
  std::vector<CheckKey> allowed;
};

struct CheckDataSet {
  std::string dsn;
  std::string path;  // the database file
  CatalogueShape shape;
  int manyGroups = 0;  // how many groups kManyGroupsUser is a member of
  int fewGroups = 0;
  // randomKeys keys each: rows that kManyGroupsUser holds and rows that it does not.
  std::vector<CheckKey> allowed;
  std::vector<CheckKey> refused;
  // The rows that kFewGroupsUser holds.
  std::vector<CheckKey> fewAllowed;
  std::vector<GroupedUser> scaleUsers;  // one per scaleGroups size
  std::vector<GroupedUser> turnUsers;
};

const CheckDataSet& ChecksData();
const CheckDataSet& BigTableData();

}  // namespace zandrik::bench
