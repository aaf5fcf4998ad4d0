/*
 * Loads the catalogue document, steps through its elements and copies their attributes into plain
 * structs. Load comes first; FirstClass then finds the starting class, ChildItems goes down one
 * level and NextItem moves along the same level.
 */
#include "catalogue/catalogue_reader.h"

#include <utility>

#include "model/cp936_text.h"
#include "qirra/module.h"

namespace zandrik {

namespace {

constexpr char kCatalogueDirectory[] = "XMLS";
constexpr char kCatalogueFile[] = "FUN_LIST.XML";
// The document element may itself be the `root`.
constexpr char kFirstClassXPath[] = "//root//FunClass";

constexpr char kName[] = "name";
constexpr char kDescription[] = "demo";
constexpr char kId[] = "ID";

CString UpperCased(CString text) {
  UpperCaseInPlace(text);
  return text;
}

}  // namespace

// No separator is added after appDir, so it must already end in one: where the separator is "/",
// "/opt/app/" gives "/opt/app/XMLS/FUN_LIST.XML".
CString CataloguePath(const CString& appDir) {
  CString path = appDir;
  path += kCatalogueDirectory;
  path += AfxPathSeparator();
  path += kCatalogueFile;
  return path;
}

CatalogueDocument CatalogueDocument::Load(const char* path) {
  CatalogueDocument catalogue;
  IXMLDOMDocumentPtr document = LoadXmlDocument(path);
  if (!document) return catalogue;
  IXMLDOMElementPtr documentElement = DocumentElementOf(document.get());
  if (!documentElement || !HasChildElement(documentElement.get())) return catalogue;
  // Set only once both checks have passed, so that after an early return above the catalogue tests
  // false.
  catalogue.document_ = std::move(document);
  catalogue.documentElement_ = std::move(documentElement);
  return catalogue;
}

IXMLDOMElementPtr CatalogueDocument::FirstClass() const {
  IXMLDOMNodePtr node = FindFirstNode(documentElement_.get(), kFirstClassXPath);
  return ElementView(node.get());
}

IXMLDOMElementPtr NextItem(IXMLDOMElement* item) {
  IXMLDOMNodePtr node = NodeView(item);
  return NextSiblingElement(node.get());
}

// The reset makes a repeated call start from the first child again. For a parent that holds just a
// comment, HasChildNodes is true, yet the loop runs out and the result is null.
IXMLDOMElementPtr ChildItems::First() {
  list_.Reset();
  for (IXMLDOMNodePtr node = list_.Next(); node; node = list_.Next()) {
    if (IXMLDOMElementPtr element = ElementView(node.get())) return element;
  }
  return IXMLDOMElementPtr();
}

ClassAttributes ClassAttributes::Read(IXMLDOMElement* element) {
  return {UpperCased(AttributeOf(element, kName)), AttributeOf(element, kDescription)};
}

PluginAttributes PluginAttributes::Read(IXMLDOMElement* element) {
  return {UpperCased(AttributeOf(element, kName)), AttributeOf(element, kDescription),
          AttributeOf(element, kId)};
}

// The name keeps its case here, unlike class and plug-in names.
EntryAttributes EntryAttributes::Read(IXMLDOMElement* element) {
  return {AttributeOf(element, kName), AttributeOf(element, kId)};
}

}  // namespace zandrik
