// Byte-order marks select the file's encoding; without one the bytes are code page 936.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "qirra/codepage.h"
#include "qirra/xelt.h"
#include "temp_dir.h"

namespace {

using qirra::Encoding;

const char kSectionCp936[] = "\xCA\xFD\xBE\xDD\xD4\xB4";  // 数据源
const char kKeyCp936[] = "\xC3\xFB\xB3\xC6";              // 名称
const char kValueCp936[] = "\xD6\xF7\xBF\xE2";            // 主库

// "[数据源]\r\n名称 = 主库\r\n编号=한\r\n" in UTF-8; 한 has no code page 936 form. 编号 is
// written out here, in code page 936 it is B1 E0 BA C5.
const char kUtf8Text[] =
    "[\xE6\x95\xB0\xE6\x8D\xAE\xE6\xBA\x90]\r\n"
    "\xE5\x90\x8D\xE7\xA7\xB0 = \xE4\xB8\xBB\xE5\xBA\x93\r\n"
    "\xE7\xBC\x96\xE5\x8F\xB7=\xED\x95\x9C\r\n";
const char kNumberCp936[] = "\xB1\xE0\xBA\xC5";  // 编号

std::string Utf16(Encoding encoding) {
  std::string out;
  if (!qirra::ConvertEncoding(kUtf8Text, Encoding::kUtf8, encoding, out))
    throw std::runtime_error("test text does not convert");
  return out;
}

std::string Read(const std::string& bytes, const char* section, const char* key) {
  zandrik::testing::TempDir dir;
  std::string path = dir.Write("qirraconfig.ini", bytes);
  return std::string(_Xelt_GetProfileString(section, key, "default", path.c_str()).View());
}

struct EncodingCase {
  const char* name;
  std::string bytes;
};

// Test names, not bytes, in failure messages.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class ByteOrderMark : public testing::TestWithParam<EncodingCase> {};

TEST_P(ByteOrderMark, FileIsReadInItsEncodingAndGivenInCodePage936) {
  const std::string& bytes = GetParam().bytes;
  EXPECT_EQ(Read(bytes, kSectionCp936, kKeyCp936), kValueCp936);
  // A character that code page 936 cannot hold becomes '?'.
  EXPECT_EQ(Read(bytes, kSectionCp936, kNumberCp936), "?");
}

INSTANTIATE_TEST_SUITE_P(
    Marks, ByteOrderMark,
    testing::Values(EncodingCase{"Utf8", std::string("\xEF\xBB\xBF") + kUtf8Text},
                    EncodingCase{"Utf16Le", std::string("\xFF\xFE") + Utf16(Encoding::kUtf16Le)},
                    EncodingCase{"Utf16Be", std::string("\xFE\xFF") + Utf16(Encoding::kUtf16Be)}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

TEST(Encoding, PlainBytesAreCodePage936AsTheyStand) {
  std::string text =
      std::string("[") + kSectionCp936 + "]\n" + kKeyCp936 + "=" + kValueCp936 + "\n";
  EXPECT_EQ(Read(text, kSectionCp936, kKeyCp936), kValueCp936);
}

TEST(Encoding, Utf8WithoutMarkIsNotGuessed) {
  // The UTF-8 bytes of the names are not their code page 936 bytes, so nothing matches.
  EXPECT_EQ(Read(kUtf8Text, kSectionCp936, kKeyCp936), "default");
  // Read as code page 936, the header's last bytes 90 5D are one character, so "[数据源]"
  // in UTF-8 has no closing bracket and is no header: its keys stay in the section "",
  // found by their bytes as they stand.
  EXPECT_EQ(Read(kUtf8Text, "", "\xE5\x90\x8D\xE7\xA7\xB0"), "\xE4\xB8\xBB\xE5\xBA\x93");
}

TEST(Encoding, InvalidUtf8AfterMarkBecomesQuestionMark) {
  EXPECT_EQ(Read("\xEF\xBB\xBF[s]\nk=a\xFFz\n", "s", "k"), "a?z");
}

// A stray surrogate in a UTF-16 file becomes '?' and takes nothing with it: here the line end
// after it, which would join the next key's line to this value.
TEST(Encoding, StraySurrogateInUtf16BecomesQuestionMarkAlone) {
  const std::string utf16le("\xFF\xFE[\0s\0]\0\n\0k\0=\0a\0\x3D\xD8\n\0n\0=\0b\0\n\0", 28);
  EXPECT_EQ(Read(utf16le, "s", "k"), "a?");
  EXPECT_EQ(Read(utf16le, "s", "n"), "b");
}

TEST(Encoding, MarkOnlyFileGivesDefault) {
  EXPECT_EQ(Read("\xEF\xBB\xBF", "s", "k"), "default");
  EXPECT_EQ(Read("\xFF\xFE", "s", "k"), "default");
}

}  // namespace
