// How many server connections a host process holds: while it checks, at most one per data
// source beside the change signal's listening session, and once it has been idle past the
// data source's idle_timeout none but that session; a check after that is answered right.
// Counted on the server (pg_stat_activity), by an application_name of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "integration_test.h"
#include "qirra/db.h"
#include "test_backend.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

class HostConnectionsTest : public IntegrationTest {
 protected:
  // The server's sessions of `application`.
  int Sessions(const std::string& application) {
    auto raw = qirra::db::testing::RawDatabase::Open(world().store());
    return std::stoi(raw->Text("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                               application + "'"));
  }

  // Waits (up to a generous limit: the server ends idle sessions on its own clock) until the
  // server holds at most `most` sessions of `application`; the count then.
  int SessionsOnceIdle(const std::string& application, int most) {
    int now = Sessions(application);
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         now > most && std::chrono::steady_clock::now() < end; now = Sessions(application))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return now;
  }

  // Rewrites the registry's "perm" with `application` in its conninfo, a short idle timeout
  // and the change signal or not.
  void Register(const std::string& application, bool notify) {
    std::string section = world().store().Section();
    const std::string key = "conninfo = ";
    std::size_t end = section.find('\n', section.find(key));
    section.insert(end, " application_name=" + application);
    world().dir().Write("datasources.ini", "[perm]\n" + section + "idle_timeout = 2\n" +
                                               (notify ? "changes = notify\n" : ""));
  }
};

TEST_P(HostConnectionsTest, AHostHoldsOneConnectionWhileCheckingAndGivesItBackWhenIdle) {
  if (GetParam() != Backend::kPostgresql) GTEST_SKIP() << "about server connections";
  ASSERT_TRUE(world().AddRow({"12", "REPORT", "d", "7", "Print", "1200007"}));
  ASSERT_TRUE(world().Grant(7, world().AddGroup("Print", "1200007", 4)));
  world().SignalChanges("perm");  // the tables send the signal; used only under notify
  for (bool notify : {false, true}) {
    SCOPED_TRACE(notify ? "changes = notify" : "changes = none");
    const std::string application = std::string("zandrik_hosts_") + (notify ? "notify" : "none");
    Register(application, notify);
    qirra::db::DropIdleConnections();
    // The listening session, under the change signal.
    const int listening = notify ? 1 : 0;

    CZandrikObj* cache = _FunPvCreate();
    ASSERT_EQ(_FunPvInitObj(cache, 7), 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 1);
      EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), 0);
      EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
      EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "8"), 0);
    }
    // The bound cache object and the one-shot checks share one connection.
    EXPECT_LE(Sessions(application), 1 + listening);
    EXPECT_EQ(SessionsOnceIdle(application, listening), listening);

    EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 7), 1);
    EXPECT_EQ(_FunPvIsFunExist(cache, "REPORT", 8), 0);
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "8"), 0);
    EXPECT_LE(Sessions(application), 1 + listening);
    _FunPvDelete(cache);
    qirra::db::DropIdleConnections();
  }
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(HostConnectionsTest);

}  // namespace
}  // namespace zandrik::testing
