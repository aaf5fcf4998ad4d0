#include "qirra/cstring.h"

#include <gtest/gtest.h>

#include <string>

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
