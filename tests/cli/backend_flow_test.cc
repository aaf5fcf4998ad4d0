// The whole path on each backend, the data source written by hand as an administrator does:
// init-db, doctor, register, grant, check, explain, --stdin, revoke. PostgreSQL runs in a schema
// of the test's own on the server that scripts/test starts, and skips without one.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "test_backend.h"

namespace zandrik::testing {
namespace {

using qirra::db::testing::Backend;
using qirra::db::testing::BackendStore;

class BackendFlowTest : public CliTest, public ::testing::WithParamInterface<Backend> {};

TEST_P(BackendFlowTest, FromAnEmptyDatabaseToARevokedFunction) {
  BackendStore store(GetParam(), dir().path());
  if (store.skipped()) GTEST_SKIP() << store.problem();
  ASSERT_EQ(store.problem(), "");
  dir().Write("datasources.ini", "[central]\n" + store.Section());
  // [数据源] 名称 = central
  dir().Write("qirraconfig.ini", "[\xCA\xFD\xBE\xDD\xD4\xB4]\n\xC3\xFB\xB3\xC6 = central\n");

  RunResult before = Zandrik({"doctor"});
  EXPECT_EQ(before.status, 3);
  EXPECT_NE(before.err.find("run 'zandrik init-db' to create"), std::string::npos) << before.err;
  ASSERT_EQ(Zandrik({"init-db"}).status, 0);
  RunResult doctor = Zandrik({"doctor"});
  ASSERT_EQ(doctor.status, 0) << doctor.out << doctor.err;
  EXPECT_EQ(doctor.out.find(store.password().empty() ? "\x01" : store.password()),
            std::string::npos)
      << "no password is shown";

  RunResult registered = Zandrik({"register", "--app-dir", ExampleAppDir()});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_NE(registered.out.find("8 added"), std::string::npos) << registered.out;
  ASSERT_EQ(Zandrik({"grant", "7", "1300001"}).status, 0);

  EXPECT_EQ(Zandrik({"check", "7", "chart", "1"}).out, "allowed\n");
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "2"}).out, "refused\n");
  EXPECT_EQ(Zandrik({"explain", "7", "CHART", "1"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "--stdin"}, "CHART 1\nCHART 2\nREPORT 7\n").out, "1\n0\n0\n");

  ASSERT_EQ(Zandrik({"revoke", "7", "1300001"}).status, 0);
  EXPECT_EQ(Zandrik({"check", "7", "CHART", "1"}).status, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendFlowTest,
                         ::testing::ValuesIn(qirra::db::testing::kAllBackends),
                         qirra::db::testing::BackendName);
INSTANTIATE_TEST_SUITE_P(Pooler, BackendFlowTest,
                         ::testing::ValuesIn(qirra::db::testing::kPooledBackend),
                         qirra::db::testing::BackendName);

}  // namespace
}  // namespace zandrik::testing
