// The XML document layer, answering from the script's documents.
//
// Every reference that the fake hands out is an object of its own with a handle name
// ("xml1", ...), released to the recorder when its count drops to 0, so the recorder names
// every reference that is never released or released twice. Objects live until the recorder's
// Reset, so a late release never touches freed memory. The calls logged are the xml
// operations and the objects' QueryElement, QueryNode, get_length, reset and nextNode, with
// the labels of the nodes they are made on.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qirra/xml.h"
#include "recorder.h"
#include "xml_script.h"

using zandrik::fakes::Recorder;
using zandrik::fakes::XmlNode;

// Plays the XML layer from trees that a test has scripted under file paths. Loading copies such a
// tree and flattens it into a Tree, an indexed list in document order. The objects handed out hold
// just a pointer to that Tree and an index, and the navigation functions work out the next index,
// wrap it in a new counted object, log the call and return it. Trees and objects belong to the
// recorder, which keeps the plain pointers between them valid until its Reset. The builder
// functions at the end make the nodes for the scripts.
IXMLDOMUnknown::~IXMLDOMUnknown() = default;

namespace {

Recorder& Rec() { return Recorder::Instance(); }

// Stands for the missing parent of the document element and for a search without a result. Real
// indices start at 0, so it cannot be mistaken for one.
constexpr int kNone = -1;

// A loaded document: its tree, and for each node in document order its parent and position.
struct Tree {
  // The entries point into this node and its children, so it must not be changed or moved once Add
  // has run.
  XmlNode documentElement;
  struct Entry {
    const XmlNode* node;
    int parent;
    // Counts all the parent's children, comments and text included, so it is also the position in
    // the parent's children list.
    std::size_t indexInParent;
    std::vector<int> children;
  };
  std::vector<Entry> entries;  // entries[0] is the document element

  // Gives a node its index before its children get theirs, which yields document order. For a root
  // with the children A and C, where A holds B, the result is root 0, A 1, B 2, C 3, and the
  // root's children are 1 and 3.
  int Add(const XmlNode* node, int parent, std::size_t indexInParent) {
    int index = static_cast<int>(entries.size());
    entries.push_back({node, parent, indexInParent, {}});
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      int child = Add(&node->children[i], index, i);
      // The entry is looked up again for each child, because the nested call grows the vector and
      // may move its elements. A reference taken before the loop would then dangle.
      entries[static_cast<std::size_t>(index)].children.push_back(child);
    }
    return index;
  }
  const Entry& At(int index) const { return entries[static_cast<std::size_t>(index)]; }
  const std::string& Label(int index) const { return At(index).node->Label(); }
};

// Rises with each new object and falls when its last reference is released, or in the destructor
// if that never happened.
int liveObjects = 0;

// Reference counting shared by every fake object.
class Counted {
 public:
  Counted() : handle_(Rec().MakeHandleName("xml")) { ++liveObjects; }
  // Run by the recorder's Reset: an object that was never released stops counting as alive
  // (the recorder has named it already).
  virtual ~Counted() {
    if (refs_ > 0) --liveObjects;
  }
  // A copy would share the handle name but have a count of its own, and the recorder could no
  // longer tell the two apart.
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  const std::string& handle() const { return handle_; }

 protected:
  unsigned long DoAddRef() { return ++refs_; }
  unsigned long DoRelease() {
    // The count is unsigned, so taking 1 from 0 would wrap to a huge number. Stopping here also
    // keeps liveObjects from being lowered twice for one object.
    if (refs_ == 0) {
      Rec().Release(handle_);  // a release too many: the recorder names it
      return 0;
    }
    if (--refs_ == 0) {
      --liveObjects;
      Rec().Release(handle_);
    }
    return refs_;
  }

 private:
  std::string handle_;
  // A new object starts with the one reference that its receiver has to release.
  unsigned long refs_ = 1;
};

class FakeDocument final : public IXMLDOMDocument, public Counted {
 public:
  explicit FakeDocument(const Tree* tree) : tree(tree) {}
  unsigned long AddRef() override { return DoAddRef(); }
  unsigned long Release() override { return DoRelease(); }

  const Tree* tree;
};

// One position in a tree. Several objects can stand for the same node, each with its own handle
// name and count, so a leak can be traced to the call that made the reference.
class FakeNode final : public IXMLDOMElement, public Counted {
 public:
  FakeNode(const Tree* tree, int index) : tree(tree), index(index) {}
  unsigned long AddRef() override { return DoAddRef(); }
  unsigned long Release() override { return DoRelease(); }

  HRESULT QueryElement(IXMLDOMElement** element) override;
  HRESULT QueryNode(IXMLDOMNode** node) override;
  XmlNodeType NodeType() const override { return Node().type; }
  CString NodeName() const override { return CString(Node().name.c_str()); }
  int LineNumber() const override { return 0; }

  const XmlNode& Node() const { return *tree->At(index).node; }
  const std::string& Label() const { return tree->Label(index); }

  const Tree* tree;
  int index;
};

class FakeList final : public IXMLDOMNodeList, public Counted {
 public:
  FakeList(const Tree* tree, int parent) : tree(tree), parent(parent) {}
  unsigned long AddRef() override { return DoAddRef(); }
  unsigned long Release() override { return DoRelease(); }

  HRESULT get_length(AFX_LONG* length) override;
  HRESULT reset() override;
  HRESULT nextNode(IXMLDOMNode** node) override;

  const Tree* tree;
  int parent;
  // The index of the child that nextNode hands out next. It starts at 0, so a list can be walked
  // without a reset first.
  std::size_t next = 0;
};

// The recorder owns the memory; the caller receives the first reference and must release it or
// pass it on.
FakeNode* MakeNode(const Tree* tree, int index) {
  return Rec().Keep(std::make_unique<FakeNode>(tree, index));
}

std::string NameOf(const Counted* object) { return object == nullptr ? "null" : object->handle(); }

// The node behind an interface pointer that this fake made; null for null.
FakeNode* Ours(IXMLDOMNode* node) { return static_cast<FakeNode*>(node); }

std::string LabelOf(IXMLDOMNode* node) { return node == nullptr ? "null" : Ours(node)->Label(); }

// A failure scripted for the node's label wins over the check of its type. Success gives a second
// object for the same node, to be released apart from this one, and both kinds of failure set the
// result to null.
HRESULT FakeNode::QueryElement(IXMLDOMElement** element) {
  const auto& fails = Rec().script().xml.elementViewFails;
  auto it = fails.find(Label());
  FakeNode* made = nullptr;
  HRESULT hr = S_OK;
  if (it != fails.end()) {
    hr = it->second;
  } else if (Node().type != XML_NODE_ELEMENT) {
    hr = E_NOINTERFACE;
  } else {
    made = MakeNode(tree, index);
  }
  Rec().Record("QueryElement", {Label()}, NameOf(made));
  if (element != nullptr) *element = made;
  return hr;
}

HRESULT FakeNode::QueryNode(IXMLDOMNode** node) {
  const auto& fails = Rec().script().xml.nodeViewFails;
  auto it = fails.find(Label());
  // The type is not checked here, so comments and text have a node view although they have no
  // element view.
  FakeNode* made = it == fails.end() ? MakeNode(tree, index) : nullptr;
  Rec().Record("QueryNode", {Label()}, NameOf(made));
  if (node != nullptr) *node = made;
  return it == fails.end() ? S_OK : it->second;
}

HRESULT FakeList::get_length(AFX_LONG* length) {
  Rec().Record("get_length", {tree->Label(parent)});
  // The call is logged even when it is scripted to fail, and the failure leaves *length untouched.
  if (Rec().script().xml.lengthFails.count(tree->Label(parent)) != 0) return E_FAIL;
  *length = static_cast<AFX_LONG>(tree->At(parent).children.size());
  return S_OK;
}

HRESULT FakeList::reset() {
  Rec().Record("reset", {tree->Label(parent)});
  next = 0;
  return S_OK;
}

HRESULT FakeList::nextNode(IXMLDOMNode** node) {
  const std::vector<int>& children = tree->At(parent).children;
  // The position moves on only when there is a child. With two children, the third call and those
  // after it give null and S_FALSE until reset sets the position back. Comments and text are
  // handed out as well.
  FakeNode* made = next < children.size() ? MakeNode(tree, children[next++]) : nullptr;
  Rec().Record("nextNode", {tree->Label(parent)}, NameOf(made));
  *node = made;
  return made != nullptr ? S_OK : S_FALSE;
}

// Document order from `from` on, the first element named `name` with a proper ancestor named
// `ancestor`: what "//ancestor//name" selects first.
int FindBelow(const Tree& tree, const std::string& ancestor, const std::string& name) {
  // The entries are in document order, so the first match by index is also the first in the
  // document.
  for (int i = 0; i < static_cast<int>(tree.entries.size()); ++i) {
    const XmlNode& node = *tree.At(i).node;
    if (node.type != XML_NODE_ELEMENT || node.name != name) continue;
    // The walk starts at the parent, so a node does not count as its own ancestor. For a FunClass
    // at index 2 under a node at 1 under root at 0, it visits 1 and then 0, and returns 2.
    for (int up = tree.At(i).parent; up != kNone; up = tree.At(up).parent) {
      if (tree.At(up).node->name == ancestor) return i;
    }
  }
  return kNone;
}

}  // namespace

IXMLDOMDocumentPtr xmlLoadFile(const char* path) {
  const auto& files = Rec().script().xml.files;
  auto it = files.find(zandrik::fakes::Arg(path));
  FakeDocument* made = nullptr;
  if (it != files.end()) {
    auto tree = std::make_unique<Tree>();
    // The document gets its own copy, so a later change to the script does not reach a document
    // that is already loaded.
    tree->documentElement = it->second;
    // Runs after the copy, because the entries must point into the copy and not into the script.
    tree->Add(&tree->documentElement, kNone, 0);
    made = Rec().Keep(std::make_unique<FakeDocument>(Rec().Keep(std::move(tree))));
  }
  Rec().Record("xmlLoadFile", {zandrik::fakes::Arg(path)}, NameOf(made));
  // The object's count is already 1, so the smart pointer takes over that reference and none is
  // added. The other functions here return their objects in the same way.
  return IXMLDOMDocumentPtr::Adopt(made);
}

CString xmlLoadFileProblem(const char* path) {
  // Uses the same lookup as xmlLoadFile, so the problem is empty for just those paths that load.
  bool scripted = Rec().script().xml.files.count(zandrik::fakes::Arg(path)) != 0;
  CString problem(scripted ? "" : "no such file");
  Rec().Record("xmlLoadFileProblem", {zandrik::fakes::Arg(path)}, problem.GetString());
  return problem;
}

IXMLDOMElementPtr xmlGetDocElement(IXMLDOMDocument* document) {
  auto* ours = static_cast<FakeDocument*>(document);
  // Index 0 is the document element, which Add enters first.
  FakeNode* made = ours != nullptr ? MakeNode(ours->tree, 0) : nullptr;
  Rec().Record("xmlGetDocElement", {NameOf(ours)}, NameOf(made));
  return IXMLDOMElementPtr::Adopt(made);
}

IXMLDOMElementPtr xmlGetFirstChildElement(IXMLDOMElement* element) {
  FakeNode* ours = Ours(element);
  FakeNode* made = nullptr;
  if (ours != nullptr) {
    for (int child : ours->tree->At(ours->index).children) {
      // Comments, text and processing instructions before the first element are passed over.
      if (ours->tree->At(child).node->type == XML_NODE_ELEMENT) {
        made = MakeNode(ours->tree, child);
        break;
      }
    }
  }
  Rec().Record("xmlGetFirstChildElement", {LabelOf(element)}, NameOf(made));
  return IXMLDOMElementPtr::Adopt(made);
}

IXMLDOMNodePtr xmlFindNode(IXMLDOMElement* element, const char* xpath) {
  FakeNode* ours = Ours(element);
  FakeNode* made = nullptr;
  std::string expression = zandrik::fakes::Arg(xpath);
  // The one expression that the import uses; any other finds nothing.
  if (ours != nullptr && expression == "//root//FunClass") {
    // The search covers the whole tree whatever element it is called on, as an XPath that begins
    // with // starts from the document's root.
    int found = FindBelow(*ours->tree, "root", "FunClass");
    if (found != kNone) made = MakeNode(ours->tree, found);
  }
  Rec().Record("xmlFindNode", {LabelOf(element), expression}, NameOf(made));
  return IXMLDOMNodePtr::Adopt(made);
}

IXMLDOMNodeListPtr xmlFindNodeListChild(IXMLDOMElement* element) {
  FakeNode* ours = Ours(element);
  FakeList* made = nullptr;
  // A script can make the list itself null for a label. An element without children still gets a
  // list, of length 0.
  if (ours != nullptr && Rec().script().xml.nullChildLists.count(ours->Label()) == 0) {
    made = Rec().Keep(std::make_unique<FakeList>(ours->tree, ours->index));
  }
  Rec().Record("xmlFindNodeListChild", {LabelOf(element)}, NameOf(made));
  return IXMLDOMNodeListPtr::Adopt(made);
}

IXMLDOMElementPtr xmlGetNextElement(IXMLDOMNode* node) {
  FakeNode* ours = Ours(node);
  FakeNode* made = nullptr;
  // The document element has no parent, and looking up its siblings would use kNone as an index.
  if (ours != nullptr && ours->index != 0) {
    const Tree& tree = *ours->tree;
    const std::vector<int>& siblings = tree.At(tree.At(ours->index).parent).children;
    // Begins one past the node's own position. With the siblings A, a comment and B, a call on A
    // starts at 1, skips the comment and returns B at 2.
    for (std::size_t i = tree.At(ours->index).indexInParent + 1; i < siblings.size(); ++i) {
      if (tree.At(siblings[i]).node->type == XML_NODE_ELEMENT) {
        made = MakeNode(ours->tree, siblings[i]);
        break;
      }
    }
  }
  Rec().Record("xmlGetNextElement", {LabelOf(node)}, NameOf(made));
  return IXMLDOMElementPtr::Adopt(made);
}

CString xmlGetAtt(IXMLDOMElement* element, const char* name) {
  std::string attribute = zandrik::fakes::Arg(name);
  // Logged before the null check, so a call on no element shows up in the record too.
  Rec().Record("xmlGetAtt", {LabelOf(element), attribute});
  if (element == nullptr) return CString();
  for (const auto& [key, value] : Ours(element)->Node().attributes) {
    if (key == attribute) return CString(value.c_str());
  }
  // A missing attribute gives the same empty string as an attribute with an empty value or a null
  // element.
  return CString();
}

// Gives 0 once every object that was handed out has been fully released, which a test can check
// after the code under test is done.
int xmlLiveObjectCount() { return liveObjects; }

namespace zandrik::fakes {

// The type is not set here and keeps the default of XmlNode.
XmlNode XmlElement(std::string name, XmlAttributes attributes, std::vector<XmlNode> children) {
  XmlNode node;
  node.name = std::move(name);
  node.attributes = std::move(attributes);
  node.children = std::move(children);
  return node;
}

// Lets a test put a node between elements that the element functions must skip, while nextNode
// still returns it.
XmlNode XmlComment() {
  XmlNode node;
  node.type = XML_NODE_COMMENT;
  node.name = "#comment";
  return node;
}

XmlNode XmlText() {
  XmlNode node;
  node.type = XML_NODE_TEXT;
  node.name = "#text";
  return node;
}

// The target becomes the node's name, as in the DOM.
XmlNode XmlProcessingInstruction(std::string target) {
  XmlNode node;
  node.type = XML_NODE_PROCESSING_INSTRUCTION;
  node.name = std::move(target);
  return node;
}

// Wraps the result of any other builder. The label appears in the log in place of the node and is
// also the key by which a script chooses the nodes whose views, lengths or child lists fail.
XmlNode Labelled(std::string label, XmlNode node) {
  node.label = std::move(label);
  return node;
}

}  // namespace zandrik::fakes
