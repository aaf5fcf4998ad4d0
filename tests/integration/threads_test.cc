// Checks from many threads of one host at once, while another thread grants and revokes and
// saves the settings and the registry again: the threads share the pool, the registry, the
// settings and, under the change signal, the listening session; each keeps its own memos. Run under
// ThreadSanitizer too (the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "file_state.h"
#include "integration_test.h"
#include "zandrik.h"

namespace zandrik::testing {
namespace {

constexpr char kRoot[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能
constexpr int kThreads = 4;
constexpr int kToggles = 12;

class ThreadsTest : public IntegrationTest {
 protected:
  void SetUp() override {
    IntegrationTest::SetUp();
    if (IsSkipped()) return;
    std::string root = world().AddGroup(kRoot, "", 1);
    ASSERT_FALSE(root.empty());
    for (const char* menu : {"7", "8", "9"})
      ASSERT_TRUE(
          world().AddRow({"12", "REPORT", "desc", menu, "name", std::string("120000") + menu}));
    held_ = world().AddGroup("held", "1200007", 4, root);
    toggled_ = world().AddGroup("toggled", "1200008", 4, root);
    ASSERT_FALSE(world().AddGroup("never", "1200009", 4, root).empty());
    ASSERT_TRUE(world().Grant(7, held_));
  }

  // kThreads threads check user 7 with both checks until the writer has toggled the
  // membership of REPORT 8 kToggles times; REPORT 7 (held throughout) and REPORT 9 (never
  // held) must keep their answers throughout, whatever the writer commits meanwhile.
  void CheckWhileTheMembershipChanges() {
    std::atomic<bool> writing{true};
    std::atomic<int> wrong{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < kThreads; ++t) {
      checkers.emplace_back([&] {
        CZandrikObj* cache = _FunPvCreate();
        int bound = _FunPvInitObj(cache, 7);
        for (int round = 0; round == 0 || writing.load(); ++round) {
          if (bound != 1 || _FunPvIsFunExist(cache, "report", 7) != 1 ||
              _FunPvIsFunExist(cache, "REPORT", 9) != 0 ||
              _ZandrikFunIsExist(7, "Report", "7") != 1 ||
              _ZandrikFunIsExist(7, "REPORT", "9") != 0)
            ++wrong;
          _ZandrikFunIsExist(7, "REPORT", "8");  // either answer, as the writer goes
          // A cache object bound again reads the user's groups as they stand.
          if (round % 8 == 7) bound = _FunPvInitObj(cache, 7);
          ++rounds;
        }
        _FunPvDelete(cache);
      });
    }
    for (int i = 0; i < kToggles; ++i) {
      EXPECT_TRUE(i % 2 == 0 ? world().Grant(7, toggled_) : world().Revoke(7, toggled_));
#if !defined(_WIN32)
      // The settings and the registry saved again, as an editor saves them (a new file renamed
      // into place): every thread reads them anew while the others still use what they read.
      // (Windows renames over no file that a reader holds open, and here one always does.)
      for (const char* file : {"qirraconfig.ini", "datasources.ini"}) {
        std::string fresh = file;
        fresh += ".new";  // appended: GCC 12 warns wrongly of overlapping copies in a sum
        std::string saved = world().dir().Write(fresh, ReadFile(world().dir().File(file)));
        EXPECT_TRUE(RenameOver(saved, world().dir().File(file))) << file;
      }
#endif
      // Let the checkers read between two commits.
      for (int seen = rounds.load(); rounds.load() < seen + kThreads;) std::this_thread::yield();
    }
    writing = false;
    for (std::thread& checker : checkers) checker.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << rounds.load() << " rounds";
  }

  std::string held_, toggled_;
};

TEST_P(ThreadsTest, ChecksFromManyThreadsKeepTheirAnswersWhileAnotherThreadWrites) {
  CheckWhileTheMembershipChanges();
  // The writer ended on a grant-revoke pair: every thread now sees REPORT 8 refused.
  EXPECT_EQ(_ZandrikFunIsExist(7, "REPORT", "8"), 0);
  if (GetParam() == Backend::kSqlite) return;
  // Through the pooler the listener connects to the server itself (listen_conninfo).
  SCOPED_TRACE("under the change signal");
  world().SignalChanges();
  CheckWhileTheMembershipChanges();
}

ZANDRIK_INSTANTIATE_EVERY_BACKEND(ThreadsTest);
ZANDRIK_INSTANTIATE_THROUGH_POOLER(ThreadsTest);

}  // namespace
}  // namespace zandrik::testing
