#include "qirra/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(CString, ValueSemanticsAndCounting) {
  CString a("abc");
  CString b = a;
  b += "def";
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "abcdef");
  EXPECT_EQ(b.GetLength(), 6);
  CString moved = std::move(b);
  EXPECT_EQ(moved, "abcdef");
  EXPECT_TRUE(b.IsEmpty());  // NOLINT: a moved-from CString is empty by contract
  EXPECT_STREQ(b.GetString(), "");

  CString embedded("a\0b", 3);
  EXPECT_EQ(embedded.GetLength(), 3);
  EXPECT_EQ(embedded.View(), std::string_view("a\0b", 3));
  EXPECT_FALSE(embedded == CString("a"));
}

TEST(CString, NullAndSelfAssignmentAreSafe) {
  CString n(static_cast<const char*>(nullptr));
  EXPECT_TRUE(n.IsEmpty());
  CString s("hello world");
  s = s.GetString() + 6;  // assigning a part of itself
  EXPECT_EQ(s, "world");
  s += s;
  EXPECT_EQ(s, "worldworld");
  s = s;
  EXPECT_EQ(s, "worldworld");
}

TEST(CString, FormatAndBuffer) {
  CString s;
  s.Format("%d|%s", -12, "x");
  EXPECT_EQ(s, "-12|x");
  std::string big(5000, 'q');
  s.Format("%s", big.c_str());
  EXPECT_EQ(s.GetLength(), 5000);

  CString b;
  char* p = b.GetBuffer(80);
  p[0] = 'o';
  p[1] = 'k';
  p[2] = '\0';
  b.ReleaseBuffer();
  EXPECT_EQ(b, "ok");
  EXPECT_EQ(b.GetAt(1), 'k');
  EXPECT_EQ(b.GetAt(9), '\0');
}

// Texts of up to 15 bytes live inside the object; longer ones in memory of their own. Every
// operation must behave the same on both sides of that line and across it.
TEST(CString, ShortAndLongTextsBehaveAlike) {
  for (int length : {0, 1, 14, 15, 16, 17, 40}) {
    SCOPED_TRACE(length);
    std::string text(static_cast<std::size_t>(length), 'a');
    for (int i = 0; i < length; ++i)
      text[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);

    CString s(text.c_str());
    EXPECT_EQ(std::string(s.View()), text);
    EXPECT_EQ(s.GetString()[length], '\0');

    CString copy(s);
    CString moved(std::move(copy));
    EXPECT_EQ(std::string(moved.View()), text);
    EXPECT_TRUE(copy.IsEmpty());  // NOLINT: moved-from is empty by contract
    EXPECT_STREQ(copy.GetString(), "");
    copy = "reused";  // a moved-from object is usable
    EXPECT_EQ(copy, "reused");

    CString assigned("x");
    assigned = std::move(moved);
    EXPECT_EQ(std::string(assigned.View()), text);
    assigned = assigned;
    EXPECT_EQ(std::string(assigned.View()), text);

    // Growing across the line keeps the bytes, also when appending the object to itself.
    CString grown(text.c_str());
    grown += grown;
    EXPECT_EQ(std::string(grown.View()), text + text);
    grown += 'z';
    EXPECT_EQ(std::string(grown.View()), text + text + "z");

    // A part of itself, assigned.
    CString part(text.c_str());
    if (length > 2) {
      part = part.GetString() + 2;
      EXPECT_EQ(std::string(part.View()), text.substr(2));
    }

    CString withNul(text.c_str(), length);
    withNul.Append("\0x", 2);
    EXPECT_EQ(withNul.GetLength(), length + 2);
    EXPECT_EQ(withNul.View().substr(static_cast<std::size_t>(length)), std::string_view("\0x", 2));

    CString emptied(text.c_str());
    emptied.Empty();
    EXPECT_STREQ(emptied.GetString(), "");
    emptied.Append(text.data(), length);
    EXPECT_EQ(std::string(emptied.View()), text);
  }
}

TEST(CString, BuffersAcrossTheInlineLine) {
  CString s("short");
  char* p = s.GetBuffer(3);  // smaller than the text: the text stays
  EXPECT_STREQ(p, "short");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "short");

  p = s.GetBuffer(30);
  std::memcpy(p, "a text longer than fifteen bytes", 31);
  s.ReleaseBuffer(30);
  EXPECT_EQ(s.GetLength(), 30);
  EXPECT_EQ(s, "a text longer than fifteen byt");

  CString f;
  f.Format("%s", "fifteen bytes!!");
  EXPECT_EQ(f.GetLength(), 15);
  f.Format("%s%s", "fifteen bytes!!", "+");
  EXPECT_EQ(f, "fifteen bytes!!+");
}

TEST(CString, ManyShortCopiesAreIndependent) {
  std::vector<CString> copies;
  CString source("1200007");
  for (int i = 0; i < 100; ++i) copies.push_back(source);  // moves inside the vector too
  source = "changed";
  for (const CString& copy : copies) EXPECT_EQ(copy, "1200007");
}
