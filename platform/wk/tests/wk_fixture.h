// A fresh directory per test: a temporary folder with a datasources.ini naming one SQLite
// source "wk", QIRRA_CONFIG_DIR pointing at it, the schema created through a bound handle.
// Every test ends with no live directory handle and no open connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "qirra/db.h"
#include "qirra/wk.h"
#include "temp_dir.h"

namespace wk_test {

// A record with every byte zero and the given texts and numbers.
inline GroupInfo MakeGroup(std::string_view name, std::string_view code,
                           std::string_view workflowId, std::int16_t level = 2,
                           std::int16_t groupType = 3) {
  GroupInfo record;
  std::memset(&record, 0, sizeof(record));
  std::memcpy(record.name, name.data(), name.size());
  std::memcpy(record.code, code.data(), code.size());
  std::memcpy(record.workflowId, workflowId.data(), workflowId.size());
  record.level = level;
  record.groupType = groupType;
  return record;
}

inline std::string Generate(CGroupUserObj* handle, const char* parent, int size = 80) {
  std::string out(static_cast<std::size_t>(size), '\0');
  int result = _wkGenerateMaxCode(handle, parent, out.data(), size);
  std::string code(out.c_str());
  EXPECT_EQ(result, code.empty() ? 0 : 1) << "parent " << parent;
  return code;
}

class WkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("datasources.ini", "[wk]\ndriver = sqlite\npath = wk.db\n");
    handle_ = _wkCreateGroupUserObj();
    ASSERT_NE(handle_, nullptr);
    _wkSetGroupUserDsnLogPsw(handle_, "wk", "", "");
    ASSERT_EQ(_wkCreateSchema(handle_), 1);
  }

  void TearDown() override {
    _wkDeleteGroupUserObj(handle_);
    qirra::db::DropIdleConnections();
    EXPECT_EQ(_wkLiveHandleCount(), 0);
    EXPECT_EQ(qirra::db::LiveConnectionCount(), 0);
  }

  // A connection of the test's own, beside the ones the directory borrows.
  qirra::db::Lease OwnConnection() const {
    std::optional<qirra::db::DataSource> source = qirra::db::FindDataSource("wk");
    if (!source) return {};
    return qirra::db::Acquire(*source, qirra::db::Credentials());
  }

  void Add(const GroupInfo& record) { ASSERT_EQ(_wkAddGroupInfo(handle_, &record), 1); }

  zandrik::testing::TempDir dir_;
  zandrik::testing::ScopedEnv env_{"QIRRA_CONFIG_DIR", dir_.path().c_str()};
  CGroupUserObj* handle_ = nullptr;
};

}  // namespace wk_test
