// The declared encoding is honoured and every text comes out as code page 936 bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "qirra/codepage.h"
#include "qirra/xml.h"
#include "xml_test_support.h"

namespace qirra::xml::testing {
namespace {

// 系统功能 in code page 936 (and GB2312, GBK, GB18030, which agree on it).
constexpr const char kSystemCp936[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";
// 系统功能 in UTF-8.
constexpr const char kSystemUtf8[] = "\xE7\xB3\xBB\xE7\xBB\x9F\xE5\x8A\x9F\xE8\x83\xBD";

// A catalogue-shaped document, UTF-8, with `declared` as its encoding declaration: a Chinese
// element name, attribute name and attribute values.
std::string Catalogue(const std::string& declared) {
  return "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\n<root><FunClass name=\"" +
         kSystemUtf8 +
         "\" demo=\"\xE6\xBC\x94\xE7\xA4\xBA A&amp;B\" "
         "\xE5\x90\x8D=\"v\"><\xE8\x8F\x9C\xE5\x8D\x95/></FunClass></root>\n";
}

std::string Encode(const std::string& utf8, Encoding to) {
  std::string out;
  EXPECT_TRUE(ConvertEncoding(utf8, Encoding::kUtf8, to, out));
  return out;
}

struct EncodingCase {
  const char* label;
  std::string bytes;
};

class DeclaredEncodingTest : public XmlTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(DeclaredEncodingTest, GivesTheSameCodePage936Text) {
  if (GetParam().bytes.empty()) GTEST_SKIP() << GetParam().label << ": not on this system";
  IXMLDOMElementPtr root = LoadRoot(GetParam().bytes);
  ASSERT_TRUE(root) << GetParam().label;
  IXMLDOMElementPtr funClass = ElementOf(xmlFindNode(root.get(), "//root//FunClass").get());
  ASSERT_TRUE(funClass);
  EXPECT_EQ(Bytes(xmlGetAtt(funClass.get(), "name")), kSystemCp936);
  // 演示 A&B: an entity reference among Chinese text.
  EXPECT_EQ(Bytes(xmlGetAtt(funClass.get(), "demo")), "\xD1\xDD\xCA\xBE A&B");
  // An attribute named 名, asked for by its code page 936 name.
  EXPECT_EQ(Bytes(xmlGetAtt(funClass.get(), "\xC3\xFB")), "v");
  // An element named 菜单.
  IXMLDOMElementPtr menu = xmlGetFirstChildElement(funClass.get());
  ASSERT_TRUE(menu);
  EXPECT_EQ(Bytes(NodeOf(menu.get())->NodeName()), "\xB2\xCB\xB5\xA5");
  EXPECT_EQ(NodeOf(funClass.get())->LineNumber(), 2);
}

std::string WithBom(const char* bom, const std::string& bytes) { return std::string(bom) + bytes; }

INSTANTIATE_TEST_SUITE_P(
    Encodings, DeclaredEncodingTest,
    ::testing::Values(EncodingCase{"UTF-8", Catalogue("UTF-8")},
                      EncodingCase{"UTF-8 BOM", WithBom("\xEF\xBB\xBF", Catalogue("UTF-8"))},
                      EncodingCase{"GB2312", Encode(Catalogue("GB2312"), Encoding::kCp936)},
                      EncodingCase{"gb2312", Encode(Catalogue("gb2312"), Encoding::kCp936)},
                      EncodingCase{"GBK", Encode(Catalogue("GBK"), Encoding::kCp936)},
                      EncodingCase{"GB18030", EncodingAvailable(Encoding::kGb18030)
                                                  ? Encode(Catalogue("GB18030"), Encoding::kGb18030)
                                                  : std::string()},
                      EncodingCase{"UTF-16LE BOM", WithBom("\xFF\xFE", Encode(Catalogue("UTF-16"),
                                                                              Encoding::kUtf16Le))},
                      EncodingCase{
                          "UTF-16BE BOM",
                          WithBom("\xFE\xFF", Encode(Catalogue("UTF-16"), Encoding::kUtf16Be))}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) {
      std::string name;
      for (const char* p = info.param.label; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name + "_" + std::to_string(info.index);
    });

TEST_F(XmlTest, GbkCharacterOutsideGb2312ParsesWhenDeclaredGbk) {
  // 镕 (U+9555) is in GBK (E9 46) but not in GB2312.
  IXMLDOMElementPtr root =
      LoadRoot("<?xml version=\"1.0\" encoding=\"GBK\"?><root name=\"\xE9\x46\"/>");
  ASSERT_TRUE(root);
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "name")), "\xE9\x46");
}

TEST_F(XmlTest, GbkCharacterInAFileDeclaredGb2312IsRead) {
  // Windows tools save code page 936 text under the name GB2312.
  IXMLDOMElementPtr root =
      LoadRoot("<?xml version=\"1.0\" encoding=\"gb2312\"?><root name=\"\xE9\x46\xCF\xB5\"/>");
  ASSERT_TRUE(root);
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "name")), "\xE9\x46\xCF\xB5");
}

TEST_F(XmlTest, CharacterThatCodePage936CannotHoldBecomesQuestionMark) {
  // U+1F600 (an emoji) in UTF-8, and the same as a character reference.
  IXMLDOMElementPtr root = LoadRoot(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<root a=\"x\xF0\x9F\x98\x80y\" b=\"&#x1F600;\" c=\"\xE7\xB3\xBB\xF0\x9F\x98\x80\"/>");
  ASSERT_TRUE(root);
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "a")), "x?y");
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "b")), "?");
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "c")), "\xCF\xB5?");
}

// Where the system has no GB18030 (Windows without code page 54936, Wine), a document that
// declares it is refused as one in an unknown encoding; elsewhere it is read.
TEST_F(XmlTest, Gb18030IsReadWhereTheSystemHasItAndRefusedElsewhere) {
  IXMLDOMDocumentPtr doc = Load("<?xml version=\"1.0\" encoding=\"GB18030\"?><root a=\"x\"/>");
  EXPECT_EQ(static_cast<bool>(doc), EncodingAvailable(Encoding::kGb18030));
}

TEST_F(XmlTest, Gb18030CharacterOutsideCodePage936BecomesQuestionMark) {
  if (!EncodingAvailable(Encoding::kGb18030)) GTEST_SKIP() << "no GB18030 on this system";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"GB18030\"?><root a=\"\xE7\xB3\xBB\xF0\x9F\x98\x80\"/>";
  IXMLDOMElementPtr root = LoadRoot(Encode(xml, Encoding::kGb18030));
  ASSERT_TRUE(root);
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "a")), "\xCF\xB5?");
}

TEST_F(XmlTest, BytesInvalidForTheDeclaredEncodingGiveNoDocument) {
  EXPECT_FALSE(Load("<?xml version=\"1.0\" encoding=\"GB2312\"?><root a=\"\xFF\xFF\"/>"));
  EXPECT_FALSE(Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root a=\"\xB9\xA6\xC4\xDC\"/>"));
}

}  // namespace
}  // namespace qirra::xml::testing
