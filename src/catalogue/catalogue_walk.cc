/*
 * Drives a visitor through three nested loops, over classes, plug-ins and entries, each moving on
 * with NextItem. Stopped is asked before each item and again after the Class and Plugin calls, so
 * a stop at the innermost level ends the outer loops too.
 */
#include "catalogue/catalogue_walk.h"

#include "model/function_tree.h"

namespace zandrik {

namespace {

void WalkPlugin(IXMLDOMElement* element, CatalogueVisitor& visitor) {
  PluginAttributes plugin = PluginAttributes::Read(element);
  ChildItems entries(element);
  const bool hasChildNodes = entries.HasChildNodes();
  visitor.Plugin(element, plugin, hasChildNodes);
  if (visitor.Stopped()) return;
  if (!hasChildNodes) {
    visitor.Items(element, kPluginLevel, false, nullptr);
    return;
  }
  IXMLDOMElementPtr first = entries.First();
  // Must come before the loop, which moves first away. With the children comment, A, B, Items gets
  // A and the loop visits A and B; with comments only, it gets null and the loop does not run.
  visitor.Items(element, kPluginLevel, true, first.get());
  for (IXMLDOMElementPtr entry = std::move(first); entry && !visitor.Stopped();
       entry = NextItem(entry.get())) {
    visitor.Entry(entry.get(), plugin, EntryAttributes::Read(entry.get()));
  }
}

void WalkClass(IXMLDOMElement* element, CatalogueVisitor& visitor) {
  // Called before the child list is requested, so a throw from ChildNodeList::Of comes after the
  // visitor has handled the class.
  visitor.Class(element, ClassAttributes::Read(element));
  if (visitor.Stopped()) return;
  ChildItems plugins(element);
  if (!plugins.HasChildNodes()) {
    visitor.Items(element, kClassLevel, false, nullptr);
    return;
  }
  IXMLDOMElementPtr first = plugins.First();
  visitor.Items(element, kClassLevel, true, first.get());
  for (IXMLDOMElementPtr plugin = std::move(first); plugin && !visitor.Stopped();
       plugin = NextItem(plugin.get())) {
    WalkPlugin(plugin.get(), visitor);
  }
}

}  // namespace

void WalkCatalogue(const CatalogueDocument& catalogue, CatalogueVisitor& visitor) {
  for (IXMLDOMElementPtr functionClass = catalogue.FirstClass();
       functionClass && !visitor.Stopped(); functionClass = NextItem(functionClass.get())) {
    WalkClass(functionClass.get(), visitor);
  }
}

}  // namespace zandrik
