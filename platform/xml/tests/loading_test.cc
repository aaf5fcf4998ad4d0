// Loading: what gives no document, what white space is dropped, and what the parser must never
// do (fetch, read other files, expand entities, print).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qirra/xml.h"
#include "xml_test_support.h"

namespace qirra::xml::testing {
namespace {

using LoadingTest = XmlTest;

TEST_F(LoadingTest, MissingFileOrNoFileGivesNoDocument) {
  EXPECT_FALSE(xmlLoadFile(dir_.File("missing.xml").c_str()));
  EXPECT_FALSE(xmlLoadFile(dir_.path().c_str()));  // a directory
  dir_.Write("XMLS/FUN_LIST.XML", "<root/>");
  EXPECT_FALSE(xmlLoadFile(dir_.File("XMLS").c_str()));
  EXPECT_TRUE(xmlLoadFile(dir_.File("XMLS/FUN_LIST.XML").c_str()));
}

// A file past the bound is refused by its size, before it is read: a well-formed document
// padded with blank text loads at the bound and gives no document one byte past it. The blanks
// come in runs of 1 MiB between empty elements, as libxml2 refuses one blank run that long.
TEST_F(LoadingTest, AFileLargerThanTheBoundGivesNoDocument) {
  const std::string head = "<root><FunClass name='a'/>";
  const std::string tail = "</root>";
  const auto bound = static_cast<std::size_t>(qirra::xml::kMaxFileBytes);
  std::string bytes = head + std::string(bound - head.size() - tail.size(), ' ') + tail;
  for (std::size_t at = head.size(); at + 4 <= bound - tail.size(); at += std::size_t{1} << 20)
    bytes.replace(at, 4, "<a/>");
  ASSERT_EQ(bytes.size(), bound);
  EXPECT_TRUE(Load(bytes, "at_bound.xml"));
  // One character through an iterator: GCC 12 warns wrongly of overlapping copies at the
  // insertion of a text at an index in the 32-bit build.
  bytes.insert(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()), ' ');
  EXPECT_FALSE(Load(bytes, "past_bound.xml"));
}

TEST_F(LoadingTest, PathIsAFilePathNotAUrl) {
  std::string path = dir_.Write("plain.xml", "<root/>");
  EXPECT_TRUE(xmlLoadFile(path.c_str()));
  EXPECT_FALSE(xmlLoadFile(("file://" + path).c_str()));
  EXPECT_FALSE(xmlLoadFile("http://127.0.0.1:1/catalogue.xml"));
}

TEST_F(LoadingTest, MalformedFilesGiveNoDocument) {
  const char* const malformed[] = {
      "",
      "   ",
      "not xml at all",
      "<root>",
      "<root></Root>",
      "<root><a></root>",
      "<root a='1' a='2'/>",
      "<root/><second/>",
      "<root>&undeclared;</root>",
      "<root a='<'/>",
      "<?xml version='1.0' encoding='no-such-encoding'?><root/>",
      "<?xml version='1.0' encoding='UTF-8'?><root a='\xFF\xFE'/>",
      "<root>\x01</root>",
  };
  for (const char* xml : malformed) {
    SCOPED_TRACE(xml);
    EXPECT_FALSE(Load(xml));
    std::string path = dir_.Write("malformed.xml", xml);
    EXPECT_FALSE(xmlLoadFileProblem(path.c_str()).IsEmpty()) << "every failure has a reason";
  }
}

// The reason is the parser's first error, where it stopped reading, not a consequence of it.
TEST_F(LoadingTest, TheProblemOfAFileIsItsFirstErrorWithLineAndColumn) {
  struct Case {
    const char* xml;
    const char* problem;  // the start of the reason
  };
  const Case cases[] = {
      {"<root>\n<a>\n</root>\n", "line 3, column 8: Opening and ending tag mismatch: a line 2"},
      {"<root>\n  <b x='1' x='2'/>\n</root>", "line 2, column "},
      {"<root/>\n<second/>", "line 2, column "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::string path = dir_.Write("problem.xml", c.xml);
    std::string problem(xmlLoadFileProblem(path.c_str()).View());
    EXPECT_TRUE(problem.starts_with(c.problem)) << problem;
  }
  EXPECT_EQ(xmlLoadFileProblem(dir_.Write("fine.xml", "<root/>").c_str()).View(), "");
  EXPECT_EQ(xmlLoadFileProblem(dir_.path().c_str()).View(),
            "not a regular file that can be opened");
}

TEST_F(LoadingTest, IndentedDocumentWithCommentsKeepsNoBlankText) {
  IXMLDOMElementPtr root = LoadRoot(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<root>\r\n"
      "\t<!-- classes -->\r\n"
      "\t<FunClass name=\"a\">\r\n"
      "\t\t<Plugin name=\"p\">\n"
      "\t\t\t<Menu name=\"m\"/>   \n"
      "\t\t\t<!-- more later -->\n"
      "\t\t</Plugin>\n"
      "\t\t<Plugin name=\"empty\">  \n  </Plugin>\n"
      "\t</FunClass>\n"
      "</root>\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"#comment", "FunClass"}));
  IXMLDOMElementPtr funClass = xmlGetFirstChildElement(root.get());
  EXPECT_EQ(ChildNames(funClass.get()), (std::vector<std::string>{"Plugin", "Plugin"}));
  IXMLDOMElementPtr plugin = xmlGetFirstChildElement(funClass.get());
  EXPECT_EQ(ChildNames(plugin.get()), (std::vector<std::string>{"Menu", "#comment"}));
  IXMLDOMElementPtr empty = xmlGetNextElement(NodeOf(plugin.get()).get());
  EXPECT_TRUE(ChildNames(empty.get()).empty());
}

TEST_F(LoadingTest, TextWithContentAndPreservedSpaceStays) {
  IXMLDOMElementPtr root =
      LoadRoot("<root><a> x </a><b xml:space='preserve'> <c/> </b><d><![CDATA[ ]]></d></root>");
  ASSERT_TRUE(root);
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  std::vector<IXMLDOMNodePtr> children = ListNodes(list.get());
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(ChildNames(ElementOf(children[0].get()).get()), (std::vector<std::string>{"#text"}));
  EXPECT_EQ(ChildNames(ElementOf(children[1].get()).get()),
            (std::vector<std::string>{"#text", "c", "#text"}));
  EXPECT_EQ(ChildNames(ElementOf(children[2].get()).get()),
            (std::vector<std::string>{"#cdata-section"}));
}

// Each of these refers to a file outside the document; none may bring its text in.
TEST_F(LoadingTest, ExternalEntitiesAreNeverRead) {
  const std::string secret = dir_.Write("secret.txt", "TOP-SECRET-42");
  const std::string secretUri = "file://" + secret;
  const std::string documents[] = {
      // In an attribute value: not even well-formed.
      "<!DOCTYPE root [<!ENTITY x SYSTEM \"" + secretUri + "\">]><root name=\"&x;\"/>",
      "<!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><root name=\"&x;\"/>",
      // In content, as text or as an element name's source.
      "<!DOCTYPE root [<!ENTITY x SYSTEM \"" + secretUri + "\">]><root>&x;<a/></root>",
      "<!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><root>&x;</root>",
      // A parameter entity that would pull declarations in.
      "<!DOCTYPE root [<!ENTITY % p SYSTEM \"" + secretUri + "\"> %p;]><root/>",
      // An external DTD that would declare defaults.
      "<!DOCTYPE root SYSTEM \"" + secretUri + "\"><root/>",
      // XInclude is not processed.
      "<root xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret +
          "\" parse=\"text\"/></root>",
  };
  for (const std::string& xml : documents) {
    SCOPED_TRACE(xml);
    IXMLDOMDocumentPtr document = Load(xml);
    if (!document) continue;
    IXMLDOMElementPtr root = xmlGetDocElement(document.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(xmlGetAtt(root.get(), "name").View().find("root:"), std::string_view::npos);
    EXPECT_EQ(xmlGetAtt(root.get(), "name").View().find("SECRET"), std::string_view::npos);
    // Nothing read from the file: no node carries its text, the tree is what was written.
    IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
    for (const IXMLDOMNodePtr& node : ListNodes(list.get())) {
      EXPECT_EQ(node->NodeName().View().find("SECRET"), std::string_view::npos);
      EXPECT_NE(node->NodeType(), XML_NODE_TEXT);
    }
    EXPECT_FALSE(
        xmlFindNode(root.get(), "//text()[contains(., 'SECRET') or contains(., 'root:')]"));
  }
}

// Entities nested `levels` deep, each referring ten times to the one below: "&lolN;" stands
// for 3 * 10^N bytes.
std::string NestedEntities(int levels) {
  std::string declarations = "<!ENTITY lol0 \"lol\">";
  for (int level = 1; level <= levels; ++level) {
    std::string value;
    // Appended piece by piece: GCC 12 warns wrongly of overlapping copies at "text" + string.
    for (int i = 0; i < 10; ++i) value.append("&lol").append(std::to_string(level - 1)).append(";");
    declarations.append("<!ENTITY lol").append(std::to_string(level)).append(" \"");
    declarations.append(value).append("\">");
  }
  return "<?xml version=\"1.0\"?><!DOCTYPE root [" + declarations + "]>";
}

TEST_F(LoadingTest, EntityBombsAreNotExpanded) {
  // A billion laughs (3 GB once expanded), in an attribute and in content.
  const std::string bomb = NestedEntities(9);
  const std::string documents[] = {
      bomb + "<root name=\"&lol9;\"/>",
      bomb + "<root>&lol9;</root>",
      bomb + "<root><a name=\"&lol9;\">&lol9;&lol9;</a></root>",
  };
  for (const std::string& xml : documents) {
    SCOPED_TRACE(xml.substr(xml.find("]>")));
    IXMLDOMDocumentPtr document = Load(xml);
    if (!document) continue;  // refused as a bomb: as good as not expanding it
    IXMLDOMElementPtr root = xmlGetDocElement(document.get());
    for (IXMLDOMElementPtr e = root; e; e = xmlGetFirstChildElement(e.get())) {
      CString name = xmlGetAtt(e.get(), "name");
      EXPECT_TRUE(name.IsEmpty() || name == "&lol9;") << name.GetLength();
      IXMLDOMNodeListPtr list = xmlFindNodeListChild(e.get());
      AFX_LONG length = 0;
      list->get_length(&length);
      EXPECT_LE(length, 2);
    }
    EXPECT_FALSE(xmlFindNode(root.get(), "//text()[contains(., 'lollol')]"));
  }
}

TEST_F(LoadingTest, NestedEntitiesThatLoadStayReferences) {
  // Small enough to load; expanding it would give 300 bytes of "lol" in each place.
  IXMLDOMElementPtr root = LoadRoot(NestedEntities(2) + "<root name=\"&lol2;\">&lol2;</root>");
  ASSERT_TRUE(root);
  EXPECT_EQ(Bytes(xmlGetAtt(root.get(), "name")), "&lol2;");
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"lol2"}));
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(root.get());
  EXPECT_EQ(ListNodes(list.get())[0]->NodeType(), XML_NODE_OTHER);
  EXPECT_FALSE(xmlFindNode(root.get(), "//text()"));
}

TEST_F(LoadingTest, NothingIsPrinted) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Load("<root><unclosed></root>"));
  EXPECT_FALSE(Load("<?xml version='1.0' encoding='no-such-encoding'?><root/>"));
  EXPECT_FALSE(Load("<?xml version='1.0' encoding='GB2312'?><root a='\xFF\xFF'/>"));
  EXPECT_FALSE(Load("<?xml version='1.0' encoding='UTF-8'?><root a='\xC3'/>"));
  EXPECT_FALSE(xmlLoadFile(dir_.File("missing.xml").c_str()));
  IXMLDOMDocumentPtr document =
      Load("<!DOCTYPE root [<!ENTITY x SYSTEM 'file:///nonexistent'>]><root>&x;</root>");
  if (document) {
    EXPECT_FALSE(xmlFindNode(xmlGetDocElement(document.get()).get(), "//["));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Documents on different threads are independent; loading and failing on several threads at
// once neither crashes nor prints.
TEST_F(LoadingTest, DocumentsOnSeveralThreads) {
  const std::string good =
      dir_.Write("good.xml", "<root><FunClass name='c'><Plugin name='p'/></FunClass></root>");
  const std::string bad = dir_.Write("bad.xml", "<root><FunClass></root>");
  std::vector<int> found(4, 0);
  std::vector<std::thread> threads;
  ::testing::internal::CaptureStderr();
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        if (xmlLoadFile(bad.c_str())) continue;
        IXMLDOMDocumentPtr document = xmlLoadFile(good.c_str());
        IXMLDOMElementPtr root = xmlGetDocElement(document.get());
        IXMLDOMElementPtr plugin = ElementOf(xmlFindNode(root.get(), "//root//Plugin").get());
        if (xmlGetAtt(plugin.get(), "name") == "p") ++found[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(found, std::vector<int>(4, 25));
}

}  // namespace
}  // namespace qirra::xml::testing
