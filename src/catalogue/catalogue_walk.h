// The walk over a loaded catalogue in the order in which registration reads it, with a visitor
// told of each class, plug-in and menu entry on the way. The import registers what it is told;
// the tool's lint reports on it; both see the same items, read by the same rules
// (catalogue/catalogue_reader.h).
//
// For each class: its attributes are read and Class is called, then its child nodes are
// looked at and Items is called; its plug-ins are walked only when it has child nodes. For
// each plug-in: its attributes are read and its child nodes looked at, Plugin is called, then
// Items when it has child nodes, and its entries are walked. For each entry: its attributes
// are read and Entry is called, whether or not its name and ID are empty; registering it is
// the visitor's matter. The next class, plug-in or entry is the next sibling element.
//
// The elements passed are borrowed for the call. The XML layer's _com_error passes through
// the walk, and whatever the visitor throws ends it.
#pragma once

#include "catalogue/catalogue_reader.h"
#include "qirra/xml.h"

namespace zandrik {

class CatalogueVisitor {
 public:
  virtual ~CatalogueVisitor() = default;

  virtual void Class(IXMLDOMElement* /*element*/, const ClassAttributes& /*attributes*/) {}
  // `hasChildNodes`: child nodes of any kind; its entries follow only when true.
  virtual void Plugin(IXMLDOMElement* /*element*/, const PluginAttributes& /*plugin*/,
                      bool /*hasChildNodes*/) {}
  virtual void Entry(IXMLDOMElement* /*element*/, const PluginAttributes& /*plugin*/,
                     const EntryAttributes& /*entry*/) {}
  // After a class's or plug-in's child nodes were looked at (`level` is kClassLevel or
  // kPluginLevel): whether it has child nodes of any kind, and its first child element, from
  // which its items are walked (null when there is none).
  virtual void Items(IXMLDOMElement* /*parent*/, int /*level*/, bool /*hasChildNodes*/,
                     IXMLDOMElement* /*first*/) {}
  // Asked after each call above: true ends the walk there, reading nothing further.
  virtual bool Stopped() const { return false; }
};

void WalkCatalogue(const CatalogueDocument& catalogue, CatalogueVisitor& visitor);

}  // namespace zandrik
