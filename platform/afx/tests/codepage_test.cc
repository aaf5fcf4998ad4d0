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

// Replacing walks UTF-16 unit by unit: a surrogate without its partner, or a lone last byte,
// becomes one '?', and every character around it stays.
TEST(Codepage, EachUtf16UnitThatIsNoCharacterBecomesOneMark) {
  struct Case {
    const char* label;
    std::string utf16;
    Encoding from;
    const char* cp936;
  };
  const Case cases[] = {
      {"high surrogate before a letter", std::string("a\0\x3D\xD8z\0", 6), Encoding::kUtf16Le,
       "a?z"},
      {"high surrogate before a line end", std::string("k\0\x3D\xD8\n\0v\0", 8), Encoding::kUtf16Le,
       "k?\nv"},
      {"high surrogate before a letter, big-endian", std::string("\0a\xD8\x3D\0z", 6),
       Encoding::kUtf16Be, "a?z"},
      {"two high surrogates", std::string("\x3D\xD8\x3D\xD8z\0", 6), Encoding::kUtf16Le, "??z"},
      {"low surrogate alone", std::string("a\0\x00\xDEz\0", 6), Encoding::kUtf16Le, "a?z"},
      {"high surrogate at the end", std::string("a\0\x3D\xD8", 4), Encoding::kUtf16Le, "a?"},
      {"a lone last byte", std::string("a\0z", 3), Encoding::kUtf16Le, "a?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    ASSERT_TRUE(qirra::ConvertEncoding(c.utf16, c.from, Encoding::kCp936, out, true));
    EXPECT_EQ(out, c.cp936);
  }
}

// Replacing from code page 936 or GB18030 goes character by character: a lead byte without a
// trail byte (a character cut in two) becomes one '?' and the byte after it stays, and a
// four-byte GB18030 character that the target cannot hold is one '?'.
TEST(Codepage, EachMultiByteCharacterThatDoesNotConvertBecomesOneMark) {
  struct Case {
    const char* label;
    std::string in;
    Encoding from;
    Encoding to;
    std::string out;
  };
  const Case cases[] = {
      {"lead byte before a digit",
       "\xCF\xB5\xBF"
       "0k",
       Encoding::kCp936, Encoding::kUtf8, "\xE7\xB3\xBB?0k"},
      {"lead byte before a blank", "a\xCF b", Encoding::kCp936, Encoding::kUtf8, "a? b"},
      {"lead byte before a line end", "a\xCF\nb", Encoding::kCp936, Encoding::kUtf8, "a?\nb"},
      {"lead byte at the end", "a\xCF", Encoding::kCp936, Encoding::kUtf8, "a?"},
      {"lead byte before a blank, GB18030", "a\xCF b", Encoding::kGb18030, Encoding::kUtf8, "a? b"},
      {"four-byte character code page 936 lacks", "x\x95\x32\x82\x36y", Encoding::kGb18030,
       Encoding::kCp936, "x?y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    // Where the system lacks GB18030 (Windows without code page 54936), it is refused whole.
    if (!qirra::EncodingAvailable(c.from) || !qirra::EncodingAvailable(c.to)) {
      EXPECT_FALSE(qirra::ConvertEncoding(c.in, c.from, c.to, out, true));
      EXPECT_EQ(out, "");
      continue;
    }
    ASSERT_TRUE(qirra::ConvertEncoding(c.in, c.from, c.to, out, true));
    EXPECT_EQ(out, c.out);
  }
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
