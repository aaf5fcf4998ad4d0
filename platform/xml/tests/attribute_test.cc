// xmlGetAtt: the value as it stands, matched by exact name.
#include <gtest/gtest.h>

#include <string>

#include "qirra/xml.h"
#include "xml_test_support.h"

namespace qirra::xml::testing {
namespace {

struct AttributeCase {
  const char* name;
  const char* value;
};

class AttributeTest : public XmlTest, public ::testing::WithParamInterface<AttributeCase> {};

constexpr const char* kElement =
    "<!DOCTYPE Menu [<!ENTITY co \"Acme\"><!ATTLIST Menu fixed CDATA \"default\">]>"
    "<Menu name=\"Open\" ID=\"7\" empty=\"\" spaced=\"  a b  \" "
    "refs=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\""
    " entity=\"x&co;y\" tab=\"a&#9;b\" lines=\"a\nb\" xmlns:p=\"urn:p\" p:name=\"prefixed\"/>";

TEST_P(AttributeTest, ReadsTheValue) {
  IXMLDOMElementPtr menu = LoadRoot(kElement);
  ASSERT_TRUE(menu);
  EXPECT_EQ(Bytes(xmlGetAtt(menu.get(), GetParam().name)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeTest,
    ::testing::Values(AttributeCase{"name", "Open"}, AttributeCase{"ID", "7"},
                      // Missing, or named in another case: empty.
                      AttributeCase{"demo", ""}, AttributeCase{"id", ""}, AttributeCase{"NAME", ""},
                      AttributeCase{"", ""}, AttributeCase{"empty", ""},
                      // Taken as it stands: no trimming.
                      AttributeCase{"spaced", "  a b  "}, AttributeCase{"refs", "<&>\"'AB"},
                      // Entities other than the predefined ones are not substituted.
                      AttributeCase{"entity", "x&co;y"}, AttributeCase{"tab", "a\tb"},
                      // A literal line break is normalised to a space, as XML requires.
                      AttributeCase{"lines", "a b"},
                      // Prefixed names match only with their prefix.
                      AttributeCase{"p:name", "prefixed"},
                      // Defaults of the internal subset are not applied.
                      AttributeCase{"fixed", ""}));

}  // namespace
}  // namespace qirra::xml::testing
