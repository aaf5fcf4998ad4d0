#include "qirra/thread_owned.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> intact{0};
std::atomic<int> spoilt{0};

// Its destructor tells whether it still holds what its thread left in it.
struct Witness {
  std::uint32_t head = 0x5AFE0001u;
  char mark = 0;
  std::string text;  // 40 times `mark` once its thread wrote it
  std::uint32_t tail = 0x5AFE0002u;
  ~Witness() {
    bool same =
        head == 0x5AFE0001u && tail == 0x5AFE0002u && text == std::string(mark != 0 ? 40 : 0, mark);
    ++(same ? intact : spoilt);
  }
};

struct OtherUse {};

TEST(ThreadOwnedTest, EachThreadHasItsOwnObjectDestroyedIntactWhenTheThreadEnds) {
  intact = 0;
  spoilt = 0;
  constexpr int kRounds = 25;
  constexpr int kThreads = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        Witness& mine = qirra::ThreadOwned<Witness>();
        EXPECT_EQ(&mine, &qirra::ThreadOwned<Witness>());
        EXPECT_NE(&mine, (&qirra::ThreadOwned<Witness, OtherUse>()));
        mine.mark = static_cast<char>('a' + t);
        mine.text.assign(40, mine.mark);
        // Memory freed and taken again by the threads that end meanwhile.
        std::vector<std::string> churn(16, std::string(48, 'x'));
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  // Two objects for each thread: the OtherUse one holds an empty text.
  EXPECT_EQ(intact.load(), 2 * kRounds * kThreads);
  EXPECT_EQ(spoilt.load(), 0);
}

}  // namespace
