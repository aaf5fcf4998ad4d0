// A fresh directory per test with QIRRA_CONFIG_DIR pointing at it, and a check at the end
// that no connection is left open.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "qirra/db.h"
#include "temp_dir.h"

namespace qirra::db {

// A status in words, for failure messages.
inline const char* StatusName(Status status) noexcept {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kRow:
      return "row";
    case Status::kDone:
      return "done";
    case Status::kBusy:
      return "busy";
    case Status::kConstraint:
      return "constraint";
    case Status::kReadOnly:
      return "read-only";
    case Status::kNoTable:
      return "no-table";
    case Status::kCantOpen:
      return "cant-open";
    case Status::kBroken:
      return "broken";
    case Status::kError:
      return "error";
  }
  return "error";
}

// How GoogleTest prints a Status in a failure.
inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace qirra::db

namespace qirra::db::testing {

class DbTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DropIdleConnections();
    EXPECT_EQ(LiveConnectionCount(), 0);
  }

  void WriteRegistry(std::string_view text) { dir_.Write("datasources.ini", text); }

  // Registers an SQLite data source `name` on the file `file` of the test directory.
  DataSource SqliteSource(std::string_view name = "perm", std::string_view file = "perm.db",
                          std::string_view extra = "") {
    std::string registry = "[";
    registry.append(name).append("]\ndriver = sqlite\npath = ").append(file).append("\n");
    WriteRegistry(registry.append(extra));
    std::optional<DataSource> source = FindDataSource(name);
    EXPECT_TRUE(source.has_value());
    return source.value_or(DataSource{});
  }

  zandrik::testing::TempDir dir_;
  zandrik::testing::ScopedEnv env_{"QIRRA_CONFIG_DIR", dir_.path().c_str()};
};

}  // namespace qirra::db::testing
