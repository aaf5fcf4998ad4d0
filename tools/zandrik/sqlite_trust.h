// Whom an SQLite data source trusts: everyone who can write its database file can change every
// permission in it, and everyone who can write its folder can put another file in its place.
// Hosts write the file when they register, so the users who run them (the file's owner and
// group) are trusted; other users of the machine must not be. setup makes what it creates
// writable by no one else; setup and doctor warn where others may write the file or folder.
// On Windows access is an ACL's and nothing here looks at it.
#pragma once

#include <string>
#include <vector>

#include "setup_check.h"

namespace zandrik::cli {

// One warning for the database file at `path` and one for its folder, each when users other
// than its owner and its group may write it.
std::vector<Problem> SqliteTrustWarnings(const std::string& path);

// What was there before setup made the database file at `path`.
struct SqliteFilesBefore {
  std::string path;
  bool fileExisted = false;
  bool folderExisted = false;
};
SqliteFilesBefore LookAtSqliteFiles(const std::string& path);

// After setup made the database: takes write access for others from the file and the folder
// if setup created them (a setup error when that fails), and prints a warning for each that
// was there before and others may write.
void SettleSqliteTrust(const SqliteFilesBefore& before);

}  // namespace zandrik::cli
