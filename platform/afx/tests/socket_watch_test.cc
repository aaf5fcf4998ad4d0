// Sockets watched beside the files: a watched socket is quiet only while nothing waits on it,
// as every thread's look sees it (threads dealt their watcher before the watch began or
// after), a scope answers from its first look whichever asked it, and a watch that ended, or
// a parent's watch in a forked child, is never quiet.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qirra/file_watch.h"
#include "qirra/socket_watch.h"
#include "temp_dir.h"

namespace {

using zandrik::testing::TempDir;

// A connected pair of sockets: `watched` is watched; the test writes to or closes `peer`.
class SocketWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    watch_ = qirra::WatchSocket(fds_[0]);
    ASSERT_NE(watch_, 0u);
  }
  void TearDown() override {
    qirra::UnwatchSocket(watch_);
    for (int& fd : fds_)
      if (fd >= 0) close(fd);
  }

  void Send(const char* text = "x") { ASSERT_GT(write(fds_[1], text, 1), 0); }
  void Receive() {
    char byte = 0;
    ASSERT_EQ(read(fds_[0], &byte, 1), 1);
  }
  void ClosePeer() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  std::uint64_t watch_ = 0;
};

TEST_F(SocketWatchTest, QuietOnlyWhileNothingWaits) {
  EXPECT_TRUE(qirra::SocketQuiet(watch_));
  EXPECT_TRUE(qirra::SocketQuiet(watch_)) << "asking takes nothing from the socket";
  Send();
  EXPECT_FALSE(qirra::SocketQuiet(watch_)) << "input waits";
  EXPECT_FALSE(qirra::SocketQuiet(watch_)) << "until it is read";
  Receive();
  EXPECT_TRUE(qirra::SocketQuiet(watch_));
  ClosePeer();
  EXPECT_FALSE(qirra::SocketQuiet(watch_)) << "a hangup waits too";
}

TEST_F(SocketWatchTest, OnlyItsOwnSocketCounts) {
  int other[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  std::uint64_t otherWatch = qirra::WatchSocket(other[0]);
  ASSERT_NE(otherWatch, 0u);
  ASSERT_EQ(write(other[1], "x", 1), 1);
  EXPECT_TRUE(qirra::SocketQuiet(watch_));
  EXPECT_FALSE(qirra::SocketQuiet(otherWatch));
  qirra::UnwatchSocket(otherWatch);
  close(other[0]);
  close(other[1]);
}

TEST_F(SocketWatchTest, AWatchThatEndedOrNeverBeganIsNeverQuiet) {
  EXPECT_EQ(qirra::WatchSocket(-1), 0u);
  EXPECT_FALSE(qirra::SocketQuiet(0));
  qirra::UnwatchSocket(watch_);
  EXPECT_FALSE(qirra::SocketQuiet(watch_));
  // Its slot taken again by another socket: the old number still answers nothing.
  std::uint64_t again = qirra::WatchSocket(fds_[0]);
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, watch_);
  EXPECT_FALSE(qirra::SocketQuiet(watch_));
  EXPECT_TRUE(qirra::SocketQuiet(again));
  qirra::UnwatchSocket(again);
}

TEST_F(SocketWatchTest, BeyondTheWatchesThatFitNoneIsTaken) {
  std::vector<int> fds;
  std::vector<std::uint64_t> watches;
  for (int i = 0; i < 64; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    fds.insert(fds.end(), {pair[0], pair[1]});
    std::uint64_t watch = qirra::WatchSocket(pair[0]);
    if (watch == 0) break;
    watches.push_back(watch);
  }
  EXPECT_LT(watches.size(), 64u) << "a bounded number is watched";
  // Those that were taken still tell their own socket.
  for (std::uint64_t watch : watches) EXPECT_TRUE(qirra::SocketQuiet(watch));
  for (std::uint64_t watch : watches) qirra::UnwatchSocket(watch);
  std::uint64_t again = qirra::WatchSocket(fds.front());
  EXPECT_NE(again, 0u) << "ended watches leave room again";
  qirra::UnwatchSocket(again);
  for (int fd : fds) close(fd);
}

TEST_F(SocketWatchTest, AScopeAnswersFromItsFirstLookWhoeverMadeIt) {
  {
    qirra::FileWatchScope scope;
    ASSERT_TRUE(qirra::SocketQuiet(watch_));
    Send();
    EXPECT_TRUE(qirra::SocketQuiet(watch_)) << "the scope looked before the input came";
  }
  {
    qirra::FileWatchScope scope;
    EXPECT_FALSE(qirra::SocketQuiet(watch_)) << "the next scope looks again";
  }
  Receive();
  // The look of a file's stamp in the scope is the socket's look too.
  TempDir dir;
  std::string file = dir.File("f.ini");
  std::ofstream(file) << "[s]\n";
  qirra::FileStamp stamp = qirra::WatchFile(file);
  if (!qirra::UntouchedSinceStamp(stamp)) GTEST_SKIP() << "the temporary directory is not watched";
  {
    qirra::FileWatchScope scope;
    ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp));
    Send();
    EXPECT_TRUE(qirra::SocketQuiet(watch_)) << "answered from the stamp's look";
  }
  {
    qirra::FileWatchScope scope;
    ASSERT_TRUE(qirra::UntouchedSinceStamp(stamp)) << "input on a socket is no change of a file";
    EXPECT_FALSE(qirra::SocketQuiet(watch_));
  }
  Receive();
  {
    // The scope's one look, made as it opened, serves the socket and the file alike: a change
    // made after it counts from the next scope on.
    qirra::FileWatchScope scope;
    std::ofstream(file, std::ios::app) << "k=v\n";
    EXPECT_TRUE(qirra::SocketQuiet(watch_));
    EXPECT_TRUE(qirra::UntouchedSinceStamp(stamp));
  }
  {
    qirra::FileWatchScope scope;
    EXPECT_FALSE(qirra::UntouchedSinceStamp(stamp));
  }
}

// Threads dealt their watchers before the watch began and threads that came after it all see
// input that arrived before they looked.
TEST_F(SocketWatchTest, EveryThreadSeesWhatWaits) {
  constexpr int kThreads = 16;
  qirra::UnwatchSocket(watch_);
  std::atomic<int> quietWithInput{0};
  std::atomic<int> noisyWhileQuiet{0};
  std::latch dealt(kThreads + 1);
  std::latch watched(1);
  std::latch sent(1);
  std::latch looked(kThreads + 1);
  std::vector<std::thread> early;
  for (int t = 0; t < kThreads; ++t) {
    early.emplace_back([&] {
      (void)qirra::WatchFile("relative");  // deals the thread its watcher
      dealt.count_down();
      watched.wait();
      if (!qirra::SocketQuiet(watch_)) ++noisyWhileQuiet;
      looked.count_down();
      sent.wait();
      if (qirra::SocketQuiet(watch_)) ++quietWithInput;
    });
  }
  dealt.arrive_and_wait();
  watch_ = qirra::WatchSocket(fds_[0]);
  ASSERT_NE(watch_, 0u);
  watched.count_down();
  looked.arrive_and_wait();
  Send();
  sent.count_down();
  for (std::thread& thread : early) thread.join();
  std::vector<std::thread> late;
  for (int t = 0; t < kThreads; ++t)
    late.emplace_back([&] {
      if (qirra::SocketQuiet(watch_)) ++quietWithInput;
    });
  for (std::thread& thread : late) thread.join();
  EXPECT_EQ(noisyWhileQuiet.load(), 0);
  EXPECT_EQ(quietWithInput.load(), 0);
}

TEST_F(SocketWatchTest, AForkedChildNeverTrustsItsParentsWatches) {
  ASSERT_TRUE(qirra::SocketQuiet(watch_));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What waits on the socket the parent may read: the child cannot tell.
    bool quiet = qirra::SocketQuiet(watch_);
    int pair[2];
    bool own = socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0;
    std::uint64_t watch = own ? qirra::WatchSocket(pair[0]) : 0;
    _exit(!quiet && watch != 0 && watch != watch_ ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(qirra::SocketQuiet(watch_));
  Send();
  EXPECT_FALSE(qirra::SocketQuiet(watch_)) << "the parent still hears of input";
}

}  // namespace
