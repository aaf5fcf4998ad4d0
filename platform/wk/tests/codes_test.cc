// Generated codes: their shape, their limits, and uniqueness across processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wk_fixture.h"

namespace wk_test {
namespace {

// Drawing below "3000001" leaves the counter of "3" alone, which goes on from 2 to 3. An empty
// parent yields the six digits by themselves.
TEST_P(WkTest, CodesAreTheParentAndASixDigitSequencePerParent) {
  EXPECT_EQ(Generate(handle_, "3"), "3000001");
  EXPECT_EQ(Generate(handle_, "3"), "3000002");
  EXPECT_EQ(Generate(handle_, "3000001"), "3000001000001");
  EXPECT_EQ(Generate(handle_, "3"), "3000003");
  EXPECT_EQ(Generate(handle_, ""), "000001");
}

// The second draw skips 2 and 3, which groups hold although the counter never handed them out.
TEST_P(WkTest, CodesThatGroupsAlreadyCarryArePassedOver) {
  Add(MakeGroup("taken", "3000002", "1"));
  Add(MakeGroup("taken too", "3000003", "2"));
  EXPECT_EQ(Generate(handle_, "3"), "3000001");
  EXPECT_EQ(Generate(handle_, "3"), "3000004");
}

TEST_P(WkTest, ACodeMustFitFortyBytesAndTheCallersBuffer) {
  // 34 bytes and six digits make exactly 40; one more byte of parent makes 41 and is refused.
  const std::string longest(34, '7');
  const std::string tooLong(35, '7');
  EXPECT_EQ(Generate(handle_, longest.c_str()), longest + "000001");
  EXPECT_EQ(Generate(handle_, tooLong.c_str()), "");
  EXPECT_EQ(Generate(handle_, std::string(200, '7').c_str()), "");

  EXPECT_EQ(Generate(handle_, "5", 7), "");  // no room for the terminator
  // Seven characters and the terminator fill 8 bytes. The number is still 1, so the refused call
  // before it used none up.
  EXPECT_EQ(Generate(handle_, "5", 8), "5000001");
  // The filler shows that a size of 0 leaves the buffer untouched, without even a terminator.
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(_wkGenerateMaxCode(handle_, "5", out, 0), 0);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(_wkGenerateMaxCode(handle_, "5", nullptr, 80), 0);
}

TEST_P(WkTest, TheSequenceEndsAt999999) {
  {
    qirra::db::Lease own = OwnConnection();
    ASSERT_TRUE(own);
    // Seeds the counter one short of its end, so the next draw gives the last number.
    ASSERT_EQ(own->Exec("INSERT INTO wk_code_sequences (parent, last_used) VALUES ('3', 999998)"),
              qirra::db::Status::kOk);
  }
  EXPECT_EQ(Generate(handle_, "3"), "3999999");
  EXPECT_EQ(Generate(handle_, "3"), "");
  // A spent counter stays spent, while other parents still draw.
  EXPECT_EQ(Generate(handle_, "3"), "");
  EXPECT_EQ(Generate(handle_, "4"), "4000001");
}

TEST_P(WkTest, TwoProcessesAtOnceGetDisjointCodes) {
  constexpr int kEach = 300;
  std::vector<std::string> files = {dir_.File("a.txt"), dir_.File("b.txt")};
  std::vector<std::thread> writers;
  std::vector<int> statuses(files.size(), -1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // `i` is captured by value because the loop moves it on while the thread runs.
    writers.emplace_back([&, i] {
      statuses[i] = RunSecondWriter({"generate", "7", std::to_string(kEach), files[i]}).status;
    });
  }
  // Joined before any ASSERT, which returns from the test: destroying a joinable std::thread ends
  // the process.
  for (std::thread& writer : writers) writer.join();
  for (int status : statuses) ASSERT_EQ(status, 0);

  std::set<std::string> all;
  for (const std::string& file : files) {
    std::istringstream lines(zandrik::testing::ReadFile(file));
    std::string code;
    int count = 0;
    while (std::getline(lines, code)) {
      ++count;
      EXPECT_EQ(code.size(), 7u) << "'" << code << "'";
      EXPECT_TRUE(all.insert(code).second) << code << " handed out twice";
    }
    EXPECT_EQ(count, kEach);
  }
  // Disjoint and without gaps: exactly the first 600 numbers under "7".
  ASSERT_EQ(all.size(), 2u * kEach);
  // The digits have a fixed width, so the set's text order is also number order.
  EXPECT_EQ(*all.begin(), "7000001");
  EXPECT_EQ(*all.rbegin(), "7000600");
  EXPECT_EQ(Generate(handle_, "7"), "7000601");
}

}  // namespace
}  // namespace wk_test
