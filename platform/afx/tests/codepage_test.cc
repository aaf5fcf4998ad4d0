#include "qirra/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using qirra::Encoding;

TEST(Codepage, RoundTripsChinese) {
  const std::string utf8 = "\xE7\xB3\xBB\xE7\xBB\x9F\xE5\x8A\x9F\xE8\x83\xBD";  // 系统功能
  std::string cp;
  ASSERT_TRUE(qirra::Utf8ToCp936(utf8, cp));
  EXPECT_EQ(cp, "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC");
  std::string back;
  ASSERT_TRUE(qirra::Cp936ToUtf8(cp, back));
  EXPECT_EQ(back, utf8);
}

TEST(Codepage, UnrepresentableIsRefusedOrReplaced) {
  const std::string emoji = "a\xF0\x9F\x98\x80z";
  std::string out = "stale";
  EXPECT_FALSE(qirra::Utf8ToCp936(emoji, out));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(qirra::Utf8ToCp936(emoji, out, /*replace=*/true));
  EXPECT_EQ(out, "a?z");
  EXPECT_FALSE(qirra::Utf8ToCp936("bad\xFF", out));
}

TEST(Codepage, DetectsByteOrderMarks) {
  Encoding e{};
  int n = 0;
  EXPECT_TRUE(qirra::DetectByteOrderMark("\xEF\xBB\xBFx", e, n));
  EXPECT_EQ(e, Encoding::kUtf8);
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(qirra::DetectByteOrderMark("\xFF\xFEx\0", e, n));
  EXPECT_EQ(e, Encoding::kUtf16Le);
  EXPECT_FALSE(qirra::DetectByteOrderMark("[x]", e, n));
}

TEST(Codepage, SurrogatePairBecomesOneMark) {
  const std::string utf16le("a\0\x3D\xD8\x00\xDEz\0", 8);  // a, U+1F600, z
  std::string out;
  ASSERT_TRUE(qirra::ConvertEncoding(utf16le, Encoding::kUtf16Le, Encoding::kCp936, out, true));
  EXPECT_EQ(out, "a?z");
}

// Each thread keeps its converters open and starts each conversion afresh: conversions one
// after another, failing ones among them, on several threads, give what a single one gives.
TEST(Codepage, ConversionsOneAfterAnotherOnSeveralThreadsAgree) {
  const std::string utf8 = "ID=\xE7\xB3\xBB\xE7\xBB\x9F";  // ID=系统
  const std::string cp936 = "ID=\xCF\xB5\xCD\xB3";
  auto work = [&] {
    for (int i = 0; i < 200; ++i) {
      std::string out;
      if (!qirra::Utf8ToCp936(utf8, out) || out != cp936) return false;
      if (qirra::Utf8ToCp936("cut \xE7\xB3", out)) return false;  // a truncated character
      if (!qirra::Cp936ToUtf8(cp936, out) || out != utf8) return false;
      if (!qirra::Cp936ToUtf8("plain ascii", out) || out != "plain ascii") return false;
      std::string wide;
      if (!qirra::ConvertEncoding("ab", Encoding::kUtf8, Encoding::kUtf16Le, wide) ||
          wide != std::string("a\0b\0", 4))
        return false;
    }
    return true;
  };
  bool results[4] = {};
  std::vector<std::thread> threads;
  for (bool& result : results) threads.emplace_back([&] { result = work(); });
  for (std::thread& thread : threads) thread.join();
  for (bool result : results) EXPECT_TRUE(result);
  EXPECT_TRUE(work());
}
