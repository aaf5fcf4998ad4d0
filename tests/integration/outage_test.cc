// The library on a PostgreSQL data source that cannot be reached: a server that stops and
// comes back, one that never answers, a password that the server refuses. Every call answers
// as for a data source that cannot be reached (0, a handle that does nothing), without
// hanging, and a host that keeps running works again once the server is back.
//
// The tests stop and start a server of their own (scripts/pg-server), never the test run's
// shared one; they skip, as every PostgreSQL test does, when the run provides no server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "loopback_sockets.h"
#include "outage_test.h"
#include "qirra/ado.h"
#include "qirra/db.h"
#include "qirra/memo.h"
#include "qirra/wk.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

class ChecksOutageTest : public OutageTest {
 protected:
  void SetUp() override {
    OutageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // User 7 may use REPORT's menu entry 7.
    ASSERT_TRUE(world_->AddRow({"12", "REPORT", "Reports", "7", "Print", "1200007"}));
    ASSERT_TRUE(world_->Grant(7, world_->AddGroup("Print", "1200007", 4)));
  }

  // Rewrites datasources.ini so that "perm" is the server at `conninfo`, with the world's
  // login and the password in `passwordFile`.
  void PointAt(const std::string& conninfo, const std::string& passwordFile) {
    world_->dir().Write("datasources.ini", "[perm]\ndriver = postgresql\nconninfo = " + conninfo +
                                               "\nlogin = " + world_->store().login() +
                                               "\npassword_file = " + passwordFile + "\n");
  }

  // Every way the library reads: each answers as for a data source that cannot be reached.
  // `boundBefore`, when not null, is a cache object bound while the server answered.
  void ExpectEveryCheckFails(CZandrikObj* boundBefore) {
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0);
    if (boundBefore != nullptr) {
      EXPECT_EQ(_FunPvIsFunExist(boundBefore, "REPORT", 7), 0);
    }
    CZandrikObj* fresh = _FunPvCreate();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(_FunPvInitObj(fresh, 7), 0);
    EXPECT_EQ(_FunPvIsFunExist(fresh, "REPORT", 7), 0);
    _FunPvDelete(fresh);
    // A directory handle is made whatever its binding answers; it finds nothing.
    CGroupUserObj* handle = _ZandrikInitGruObj();
    ASSERT_NE(handle, nullptr);
    GroupInfo* list = nullptr;
    EXPECT_EQ(_wkGetOneUserGroups(handle, 7, 3, &list, 1), 0);
    EXPECT_EQ(list, nullptr);
    _wkDeleteGroupUserObj(handle);
    CWorkArea* area = _AdoOpenFileArea("perm", "FUN_PERMISSIONS");
    EXPECT_EQ(_AdoIsOpenArea(area), 0);
    _AdoCloseArea(area);
  }
};

TEST_F(ChecksOutageTest, ChecksAnswerZeroWhileTheServerIsDownAndOneWhenItIsBack) {
  ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
  CZandrikObj* held = _FunPvCreate();  // a host's cache object, kept across the outage
  ASSERT_EQ(_FunPvInitObj(held, 7), 1);
  ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);

  ASSERT_TRUE(server_->Pause());
  ExpectEveryCheckFails(held);

  // The host is not restarted: broken connections are dropped, and the cache object's table
  // handle connects anew.
  ASSERT_TRUE(server_->Resume());
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
  EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 8), 0);
  _FunPvDelete(held);
}

// Under the change signal the listening session is asked too, once a second: a stalled server
// costs a check one wait at most, as without it, and the checks see the server again after.
TEST_F(ChecksOutageTest, UnderTheChangeSignalAStalledServerIsWaitedForOnceInACheck) {
  if (MemosOfReadsOff()) GTEST_SKIP() << "the change signal vouches for memos, and they are off";
  world_->SignalChanges();
  CZandrikObj* held = _FunPvCreate();
  ASSERT_EQ(_FunPvInitObj(held, 7), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  std::uint64_t before = qirra::db::ServerRoundTrips();
  ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  ASSERT_LE(qirra::db::ServerRoundTrips() - before, 1u) << "answered from memory";

  ASSERT_TRUE(server_->Stall());
  // Past the listener's next look at the server.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 0);  // the listener gave up: no mark
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));

  ASSERT_TRUE(server_->GoOn());
  PastTheProbeInterval();
  EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  _FunPvDelete(held);
}

// A host drawing a menu of 50 entries with one-shot checks, and a held cache object asked for
// each, while the server is stalled: the first call waits the limit out, and every later one
// gives up at once (a probe now and then costs a fraction of a second), plain and under the
// change signal. Once the server goes on, the first check after the probe interval answers
// right.
TEST_F(ChecksOutageTest, AStalledServerCostsOneWaitNotOnePerCall) {
  for (bool signal : {false, true}) {
    if (signal && MemosOfReadsOff()) continue;  // the change signal vouches for memos
    SCOPED_TRACE(signal ? "under the change signal" : "plain");
    if (signal) world_->SignalChanges();
    CZandrikObj* held = _FunPvCreate();
    ASSERT_EQ(_FunPvInitObj(held, 7), 1);
    ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
    ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);

    ASSERT_TRUE(server_->Stall());
    // A bound on waiting, not a speed: one 5 s limit and a second or two, where a wait per
    // call would take minutes.
    auto start = std::chrono::steady_clock::now();
    for (int entry = 0; entry < 50; ++entry) {
      ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0) << "entry " << entry;
      ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 0) << "entry " << entry;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));

    ASSERT_TRUE(server_->GoOn());
    PastTheProbeInterval();
    EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
    EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
    EXPECT_EQ(_FunPvIsFunExist(held, "REPORT", 8), 0);
    _FunPvDelete(held);
    qirra::db::ForgetStalledServers();
  }
}

// A stopped server refuses at once: no call waits, and the first check after it is back
// answers right, without a probe interval.
TEST_F(ChecksOutageTest, AStoppedServerIsAskedByEveryCall) {
  ASSERT_TRUE(server_->Pause());
  auto start = std::chrono::steady_clock::now();
  for (int entry = 0; entry < 50; ++entry) ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(server_->Resume());
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);
}

TEST_F(ChecksOutageTest, AStalledServerGivesZeroWithinTheConnectTimeoutAndWorksWhenItGoesOn) {
  CZandrikObj* held = _FunPvCreate();  // bound while the server answers, kept throughout
  ASSERT_EQ(_FunPvInitObj(held, 7), 1);
  ASSERT_EQ(_FunPvIsFunExist(held, "REPORT", 7), 1);
  ASSERT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 1);  // leaves an idle pooled connection
  CGroupUserObj* directory = _ZandrikInitGruObj();
  ASSERT_NE(directory, nullptr);

  // Its processes stopped, the server keeps every connection open and answers nothing.
  ASSERT_TRUE(server_->Stall());
  // A bound on waiting, not a speed: the backend's 5 s limit on a command, and a second.
  const auto bound = std::chrono::seconds(6);
  const struct {
    const char* name;
    std::function<int()> call;
  } kCalls[] = {
      {"cached check", [&] { return _FunPvIsFunExist(held, "REPORT", 7); }},
      {"one-shot check", [] { return _ZandrikFunIsExist(7, "REPORT", "7"); }},
      {"user's groups",
       [&] {
         GroupInfo* list = nullptr;
         return _wkGetOneUserGroups(directory, 7, 3, &list, 1);
       }},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
  }

  // The host is not restarted: the sessions given up are made again, once a probe finds the
  // server answering.
  ASSERT_TRUE(server_->GoOn());
  PastTheProbeInterval();
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 1);
  }
  _wkDeleteGroupUserObj(directory);
  _FunPvDelete(held);
}

TEST_F(ChecksOutageTest, AServerThatNeverAnswersGivesZeroWithinTheConnectTimeout) {
  qirra::db::testing::SilentListener silent;
  ASSERT_GT(silent.port(), 0);
  PointAt("host=127.0.0.1 port=" + std::to_string(silent.port()) + " dbname=perm",
          world_->store().passwordFile());

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "7"), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  // A bound on waiting, not a speed: the check opens the table, which gives up after the
  // backend's 5 s connect timeout, and then answers without opening the directory.
  EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST_F(ChecksOutageTest, AWrongPasswordGivesHandlesThatDoNothing) {
  std::string wrong = world_->dir().Write("wrong.pw", "not the password\n");
  ASSERT_EQ(chmod(wrong.c_str(), 0600), 0);
  PointAt(world_->store().conninfo(), wrong);
  ExpectEveryCheckFails(nullptr);
}

}  // namespace
}  // namespace zandrik::testing
