// Reading the function catalogue, XMLS/FUN_LIST.XML below the application directory: function
// classes, the plug-ins of each class and the menu entries of each plug-in, as elements.
//
// The first class is the first element that "//root//FunClass" selects; the first plug-in of a
// class and the first entry of a plug-in is the first child *element*, so comments, processing
// instructions and text ahead of it are passed over. Each next class, plug-in or entry is the
// next element among the siblings, whatever its name. Only the attributes below are read, by
// exact name; a missing one is empty text, and values are taken as they stand.
//
// Everything is held by the XML layer's smart pointers and released on every path. The XML
// layer's _com_error passes through (bindings/xml_calls.h).
#pragma once

#include "bindings/xml_calls.h"
#include "qirra/cstring.h"
#include "qirra/xml.h"

namespace zandrik {

// The catalogue's path below the application directory `appDir` (which ends in the
// platform's separator, config/application_directory.h): `appDir` followed by XMLS and
// FUN_LIST.XML, joined by the platform's separator. A relative path when `appDir` is empty.
CString CataloguePath(const CString& appDir);

// A loaded catalogue: a document whose document element has a child element.
class CatalogueDocument {
 public:
  // Empty when the file is missing or not parsable, has no document element, or its document
  // element has no child element.
  static CatalogueDocument Load(const char* path);

  explicit operator bool() const noexcept { return static_cast<bool>(documentElement_); }

  // The first function class; none when no element is found.
  IXMLDOMElementPtr FirstClass() const;

 private:
  // Declared in this order so that the element goes before its document.
  IXMLDOMDocumentPtr document_;
  IXMLDOMElementPtr documentElement_;
};

// The next class, plug-in or entry: the next element among the siblings of `item`.
IXMLDOMElementPtr NextItem(IXMLDOMElement* item);

// The plug-ins of a class, or the entries of a plug-in.
class ChildItems {
 public:
  explicit ChildItems(IXMLDOMElement* parent) : list_(ChildNodeList::Of(parent)) {}

  // True when the element has child nodes of any kind (comments and text included).
  bool HasChildNodes() const { return list_.Length() > 0; }
  // The first child element, passing over the child nodes ahead of it; none when there is no
  // child element.
  IXMLDOMElementPtr First();

 private:
  ChildNodeList list_;
};

struct ClassAttributes {
  CString name;  // upper-cased
  CString description;

  static ClassAttributes Read(IXMLDOMElement* element);
};

struct PluginAttributes {
  CString name;  // upper-cased
  CString description;
  CString id;

  static PluginAttributes Read(IXMLDOMElement* element);
};

struct EntryAttributes {
  CString name;
  CString id;

  static EntryAttributes Read(IXMLDOMElement* element);
};

}  // namespace zandrik
