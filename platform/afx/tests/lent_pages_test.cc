/*
 * Checks that loans made from one original start with its bytes, keep writes to themselves, and
 * stay readable after the original is gone.
 */
#include "qirra/lent_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

TEST(LentPagesTest, EachLoanIsAPrivateCopyOfWhatWasWritten) {
  // At 70000 bytes the text spans two pages even where a page is 64 KiB (65536 bytes), so indexes
  // 0 and 69999 test different pages.
  std::string original(70000, 'a');
  original[69999] = 'z';
  std::unique_ptr<qirra::LentPages> pages =
      qirra::LentPages::Make(original.data(), original.size());
#ifdef _WIN32
  EXPECT_EQ(pages, nullptr);  // callers copy
#else
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(std::memcmp(pages->data(), original.data(), original.size()), 0);
  qirra::LentPages::Loan first = pages->Lend();
  qirra::LentPages::Loan second = pages->Lend();
  ASSERT_NE(first.data(), nullptr);
  ASSERT_NE(second.data(), nullptr);
  auto* bytes = static_cast<char*>(first.data());
  bytes[0] = 'x';
  bytes[69999] = 'y';
  EXPECT_EQ(static_cast<const char*>(second.data())[0], 'a');
  EXPECT_EQ(static_cast<const char*>(second.data())[69999], 'z');
  EXPECT_EQ(static_cast<const char*>(pages->data())[0], 'a');
  // A loan outlives its original, and is dropped on another thread.
  pages.reset();
  std::thread([&] {
    EXPECT_EQ(static_cast<const char*>(first.data())[69999], 'y');
    EXPECT_EQ(static_cast<const char*>(second.data())[1], 'a');
    // Ownership passes to this local, so the loan ends with the lambda, while second lives until
    // the test returns.
    qirra::LentPages::Loan moved = std::move(first);
  }).join();
  EXPECT_EQ(first.data(), nullptr);
#endif
}

}  // namespace
