// The memo switch: what a value of QIRRA_NO_MEMO turns off, and that the process follows its
// own environment.
#include "qirra/memo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qirra {
namespace {

constexpr std::uint32_t Bit(Memo memo) { return 1u << static_cast<unsigned>(memo); }
constexpr std::uint32_t kEvery = (1u << kMemoNames.size()) - 1;

TEST(MemoSwitchTest, AValueTurnsOffTheMemosThatItNames) {
  struct Case {
    const char* value;
    std::uint32_t off;
    bool told;
  };
  const Case cases[] = {
      {"", 0, false},
      {"0", 0, false},
      {"1", kEvery, false},
      {"all", kEvery, false},
      {"selections", Bit(Memo::kSelections), false},
      {"selections,columns", Bit(Memo::kSelections) | Bit(Memo::kColumns), false},
      {" groups , kind ", Bit(Memo::kGroups) | Bit(Memo::kKind), false},
      {"settings,registry,kind,columns,selections,groups", kEvery, false},
      // A name that is no memo's (a typo, a stray comma) turns every memo off, and is told.
      {"selection", kEvery, true},
      {"groups,colums", kEvery, true},
      {"passwords", kEvery, true},  // no memo of its own any more
      {"groups,", kEvery, true},
      {"2", kEvery, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string problem = "left from before";
    EXPECT_EQ(MemosOffBy(c.value, &problem), c.off);
    EXPECT_EQ(!problem.empty(), c.told) << problem;
    if (c.told) {
      EXPECT_EQ(problem.rfind("qirra: QIRRA_NO_MEMO names no memo", 0), 0u) << problem;
      EXPECT_NE(problem.find("selections"), std::string::npos) << "the names known";
    }
  }
}

// Run by the suite under every value that scripts/test gives (and under a typo, as
// afx.memo_switch_typo): each memo is off exactly when the environment's value says so.
TEST(MemoSwitchTest, TheProcessFollowsItsEnvironment) {
  const char* value = std::getenv("QIRRA_NO_MEMO");
  std::string problem;
  const std::uint32_t off = MemosOffBy(value != nullptr ? value : "", &problem);
  EXPECT_EQ(MemoSwitchProblem(), problem);
  for (std::size_t i = 0; i < kMemoNames.size(); ++i)
    EXPECT_EQ(MemoOff(static_cast<Memo>(i)), ((off >> i) & 1u) != 0) << kMemoNames[i];
}

// A pass of the suite under a value that names no memo fails here, rather than running with
// every memo off unseen.
TEST(MemoSwitchTest, TheEnvironmentNamesOnlyMemos) { EXPECT_EQ(MemoSwitchProblem(), ""); }

}  // namespace
}  // namespace qirra
