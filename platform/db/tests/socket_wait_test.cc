// Waiting on a connection's socket: input wakes the wait, whether it came before the wait or
// during it, and so does the far end's close; a wait without input ends when its time is up,
// also after earlier input was read.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_sockets.h"
#include "socket_wait.h"

namespace qirra::db::testing {
namespace {

using detail::PollReadable;
using detail::SocketState;
using detail::WaitSocket;

constexpr int kLongMs = 10000;  // a wait that only input ends

TEST(SocketWaitTest, InputWakesTheWaitWhenItCameBeforeOrDuringIt) {
  ConnectedSockets sockets;
  ASSERT_TRUE(sockets.ok());
  EXPECT_EQ(WaitSocket(sockets.near(), false, 50), SocketState::kIdle);
  EXPECT_EQ(PollReadable(sockets.near()), SocketState::kIdle);
  EXPECT_EQ(WaitSocket(sockets.near(), true, kLongMs), SocketState::kReady);  // can be written

  ASSERT_TRUE(sockets.SendFromFar('a'));
  EXPECT_EQ(WaitSocket(sockets.near(), false, kLongMs), SocketState::kReady);
  // Still unread: every later wait and look sees it at once.
  EXPECT_EQ(WaitSocket(sockets.near(), false, kLongMs), SocketState::kReady);
  EXPECT_EQ(PollReadable(sockets.near()), SocketState::kReady);
  EXPECT_EQ(sockets.ReadNear(), 1);
  EXPECT_EQ(WaitSocket(sockets.near(), false, 50), SocketState::kIdle);
  EXPECT_EQ(WaitSocket(sockets.near(), false, 50), SocketState::kIdle);
  EXPECT_EQ(WaitSocket(sockets.near(), false, 50), SocketState::kIdle);

  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sockets.SendFromFar('b');
  });
  EXPECT_EQ(WaitSocket(sockets.near(), false, kLongMs), SocketState::kReady);
  later.join();
  EXPECT_EQ(sockets.ReadNear(), 1);
  EXPECT_EQ(PollReadable(sockets.near()), SocketState::kIdle);
}

TEST(SocketWaitTest, TheFarEndClosingWakesTheWait) {
  ConnectedSockets sockets;
  ASSERT_TRUE(sockets.ok());
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sockets.CloseFar();
  });
  EXPECT_EQ(WaitSocket(sockets.near(), false, kLongMs), SocketState::kReady);
  later.join();
  EXPECT_EQ(sockets.ReadNear(), 0);  // the end of the stream
}

}  // namespace
}  // namespace qirra::db::testing
