/*
 * Finds what registration would skip, cut, merge or read strangely in a catalogue file, and
 * returns it as findings with line numbers. LintCatalogue makes a Linter, whose Run loads the file
 * and passes itself to WalkCatalogue, which calls back for classes, plug-ins, entries and child
 * lists. Class and Plugin store what Items reads, so they must be called before it. Keys, rows,
 * names and numbers are remembered over the whole catalogue, so clashes between distant elements
 * are found too. A finding does not stop the walk; a file that cannot be read ends in a
 * SetupError.
 */
#include "catalogue_lint.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include "bindings/xml_calls.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_walk.h"
#include "catalogue_location.h"
#include "cli_error.h"
#include "com_error_text.h"
#include "model/decimal_value.h"
#include "model/function_number.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "qirra/comerror.h"
#include "qirra/wk.h"
#include "terminal_text.h"

namespace zandrik::cli {

namespace {

// The longest texts that a node's name and key keep; longer ones are cut to these.
constexpr std::size_t kNameBytes = sizeof(GroupInfo::name) - 1;
// The last byte of the field is kept for the terminating NUL.
constexpr std::size_t kKeyBytes = sizeof(GroupInfo::workflowId) - 1;

int LineOf(IXMLDOMNode* node) { return node != nullptr ? node->LineNumber() : 0; }

std::string Quoted(const CString& text) {
  std::string quoted = "'";  // appended: GCC 12 takes "'" + ... for an overlapping copy
  quoted += ToTerminal(text.View());
  quoted += '\'';
  return quoted;
}

// Told of each item by the library's own walk of the catalogue, so that it reports on what
// registration reads, in registration's order.
// Why a catalogue holds no function class for registration to walk; null when it holds one.
const char* EmptyCatalogue(const CatalogueDocument& catalogue) {
  // The catalogue itself is tested before its first class is asked for. The reasons are string
  // literals, so the pointer stays valid after the catalogue is destroyed.
  if (!catalogue) return "the document element has no child element";
  if (!catalogue.FirstClass()) return "no FunClass element below a root element";
  return nullptr;
}

// Use one Linter for one file: Run moves the findings out but leaves the maps filled, so a second
// run would report clashes with the first.
class Linter : public CatalogueVisitor {
 public:
  std::vector<LintFinding> Run(const std::string& path);

  void Class(IXMLDOMElement* element, const ClassAttributes& attributes) override;
  void Plugin(IXMLDOMElement* element, const PluginAttributes& plugin, bool hasChildNodes) override;
  void Entry(IXMLDOMElement* element, const PluginAttributes& plugin,
             const EntryAttributes& entry) override;
  void Items(IXMLDOMElement* parent, int level, bool hasChildNodes, IXMLDOMElement* first) override;

 private:
  void Add(int line, const char* kind, std::string message) {
    findings_.push_back({line, kind, std::move(message)});
  }
  std::string At(int line) const { return "line " + std::to_string(line); }

  void ClassItems(IXMLDOMElement* parent, bool hasChildNodes, IXMLDOMElement* first);
  // Reports a first child node that is no element, which registration passes over.
  void FirstChild(IXMLDOMElement* parent, const char* what);
  void Name(int line, const char* what, const CString& name);
  // Registers the key of a node that registration makes; nodes are found by key alone, over
  // the whole tree, so a key met twice names one node.
  void Key(int line, const std::string& what, const CString& key);
  void Id(int line, const char* what, const CString& id);

  std::vector<LintFinding> findings_;
  ClassAttributes class_;    // the class being walked
  std::string pluginShown_;  // the plug-in being walked, for messages
  std::map<std::string, std::pair<int, std::string>> keys_;         // cut key → line, what
  std::map<std::pair<std::string, std::string>, int> rows_;         // (PLUGINNAME, MENUID) → line
  std::map<std::int32_t, std::pair<int, std::string>> numbers_;     // function number → line, row
  std::map<std::string, std::pair<int, std::string>> pluginNames_;  // upper → line, as written
};

// The file is loaded twice: as a plain document, which supplies the root's line when there is
// nothing to walk, and as the catalogue that the walk reads.
std::vector<LintFinding> Linter::Run(const std::string& path) {
  RequireLoadableCatalogue(path, "give the file, e.g. 'zandrik lint " + CatalogueFile("DIR") +
                                     "', or 'zandrik lint --app-dir DIR'");
  IXMLDOMDocumentPtr document = LoadXmlDocument(path.c_str());
  if (!document) throw SetupError(path + " cannot be read as XML any more: run lint again");
  CatalogueDocument catalogue = CatalogueDocument::Load(path.c_str());
  if (const char* reason = EmptyCatalogue(catalogue)) {
    IXMLDOMElementPtr root = DocumentElementOf(document.get());
    Add(LineOf(root.get()), "skip", std::string(reason) + ": registration writes nothing");
    // A member is not moved by a plain return, so std::move is what saves the copy.
    return std::move(findings_);
  }
  WalkCatalogue(catalogue, *this);
  return std::move(findings_);
}

void Linter::FirstChild(IXMLDOMElement* parent, const char* what) {
  ChildNodeList children = ChildNodeList::Of(parent);
  children.Reset();
  IXMLDOMNodePtr first = children.Next();
  // No child at all, or an element in first place, is in order. Only the first child is looked at,
  // so a comment between two later elements gives no finding.
  if (!first || ElementView(first.get())) return;
  Add(LineOf(first.get()), "skip",
      "a " + ToTerminal(first->NodeName().View()) + " node comes before the first " + what +
          ": registration passes over it; put the first " + what +
          " first so that every reader of the catalogue takes it");
}

void Linter::Name(int line, const char* what, const CString& name) {
  // A name of exactly kNameBytes bytes still fits whole and is not reported.
  if (static_cast<std::size_t>(name.GetLength()) <= kNameBytes) return;
  Add(line, "cut",
      std::string(what) + " " + Quoted(name) + " is " + std::to_string(name.GetLength()) +
          " bytes: the node keeps its first " + std::to_string(kNameBytes) +
          " (a Chinese character may be cut in two), and every registration rewrites it");
}

// A key that is too long is reported and then still tested for duplicates, in its cut form. Two
// long keys that differ only after the first kKeyBytes bytes therefore give a merge finding.
void Linter::Key(int line, const std::string& what, const CString& key) {
  if (static_cast<std::size_t>(key.GetLength()) > kKeyBytes) {
    Add(line, "cut",
        what + " key " + Quoted(key) + " is " + std::to_string(key.GetLength()) +
            " bytes: the node is stored and found by its first " + std::to_string(kKeyBytes));
  }
  // Passing the key through a real record field gives the text that the node is stored under, so
  // the map compares what registration would compare.
  GroupInfo record{};
  WriteField(record.workflowId, key.View());
  std::string cut(ReadField(record.workflowId));
  // try_emplace leaves an existing entry alone, so a third node with the same key is also reported
  // against the first.
  auto [it, fresh] = keys_.try_emplace(cut, line, what);
  if (!fresh) {
    Add(line, "merge",
        what + " has the key " + Quoted(CString(cut)) + ", as the " + it->second.second + " on " +
            At(it->second.first) + " has: nodes are found by key alone, so both " + "are one node");
  }
}

// Compares the text with its own number written back. "12" comes back the same and passes; "007"
// comes back as "7" and is reported, as is "12abc", which is read as 12. An empty ID is passed
// over here, since Plugin and Entry report it themselves.
void Linter::Id(int line, const char* what, const CString& id) {
  std::int32_t value = DecimalValue(id.View());
  if (id.IsEmpty() || DecimalText(value).view() == id.View()) return;
  Add(line, "strange",
      std::string(what) + " " + Quoted(id) + " is read as the number " + std::to_string(value) +
          " for the function number, while rows and checks use the text as written");
}

void Linter::Class(IXMLDOMElement* element, const ClassAttributes& attributes) {
  // Stored before the return below, because ClassItems must also see that a name is empty.
  class_ = attributes;
  // A class without a name is told of with its plug-ins (Items): whether it has any decides
  // what registration makes of it.
  if (attributes.name.IsEmpty()) return;
  const int line = LineOf(element);
  Name(line, "class name", attributes.name);
  if (attributes.description.IsEmpty()) {
    Add(line, "merge",
        "class " + Quoted(attributes.name) + " has no demo, so its key is empty, which the " +
            "root node's key is too: the class may be merged with the root");
  } else {
    // A class is keyed by its demo, not its name, so two classes with different names and the same
    // demo are reported as one node. An empty demo does not enter the map.
    Key(line, "class " + Quoted(attributes.name), attributes.description);
  }
}

// Children of a class are plug-ins and go to ClassItems; what remains here is the entry list of a
// plug-in. A plug-in that holds nothing but a comment gets two findings, one from FirstChild and
// one for having no element.
void Linter::Items(IXMLDOMElement* parent, int level, bool hasChildNodes, IXMLDOMElement* first) {
  if (level == kClassLevel) return ClassItems(parent, hasChildNodes, first);
  if (!hasChildNodes) return;  // told by Plugin
  FirstChild(parent, "menu entry");
  if (first == nullptr) {
    Add(LineOf(parent), "skip",
        pluginShown_ + " holds no element: none of its entries is registered");
  }
}

void Linter::ClassItems(IXMLDOMElement* parent, bool hasChildNodes, IXMLDOMElement* first) {
  const int line = LineOf(parent);
  // Name and children give four cases. A named class with children gives no finding here, and a
  // nameless one with children gets a finding but goes on, since its plug-ins are still
  // registered. Both cases without children end here.
  if (class_.name.IsEmpty()) {
    Add(line, "skip",
        hasChildNodes ? "a class without a name gets no class node: its plug-ins go under the root"
                      : "a class without a name or plug-ins: registration makes no node and no "
                        "rows of it");
    if (!hasChildNodes) return;
  } else if (!hasChildNodes) {
    Add(line, "skip",
        "class " + Quoted(class_.name) + " has no plug-ins: it gets its node but no rows");
    return;
  }
  FirstChild(parent, "plug-in");
  if (first == nullptr) {
    Add(line, "skip",
        (class_.name.IsEmpty() ? std::string("the class without a name")
                               : "class " + Quoted(class_.name)) +
            " holds no element: no plug-in of it is registered");
  }
}

void Linter::Plugin(IXMLDOMElement* element, const PluginAttributes& plugin, bool hasChildNodes) {
  const int line = LineOf(element);
  // Set before any return, as Items uses it in its message about the same plug-in.
  pluginShown_ = "plug-in " + Quoted(plugin.name);
  if (!hasChildNodes) {
    Add(line, "skip", pluginShown_ + " has no menu entries: it gets no node and no rows");
    return;
  }
  // A plug-in without a name or without an ID gets no node, so its key is not entered in the map
  // and cannot clash with a later one.
  if (plugin.name.IsEmpty()) {
    Add(line, "skip",
        "a plug-in without a name gets no node, and its rows have an empty PLUGINNAME, which no "
        "check can name");
  } else if (plugin.id.IsEmpty()) {
    Add(line, "skip",
        pluginShown_ +
            " has no ID: it gets no node, its menu nodes go under the class node, and its "
            "function numbers are the bare menu IDs");
  } else {
    Name(line, "plug-in demo (the node's name)", plugin.description);
    Key(line, pluginShown_, plugin.id);
  }
  Id(line, "plug-in ID", plugin.id);

  // The name is read again from the element because plugin.name is already in upper case. "Abc"
  // followed by "ABC" meet under one map key and are reported; "Abc" twice is not, as the spelling
  // is the same.
  std::string written(AttributeOf(element, "name").View());
  auto [it, fresh] = pluginNames_.try_emplace(std::string(plugin.name.View()), line, written);
  if (!fresh && it->second.second != written) {
    Add(line, "merge",
        "plug-in names " + Quoted(CString(written)) + " and " + Quoted(CString(it->second.second)) +
            " (" + At(it->second.first) + ") differ only in case: both are " + Quoted(plugin.name) +
            " and share rows");
  }
}

void Linter::Entry(IXMLDOMElement* element, const PluginAttributes& plugin,
                   const EntryAttributes& entry) {
  const int line = LineOf(element);
  if (entry.name.IsEmpty() || entry.id.IsEmpty()) {
    Add(line, "skip",
        std::string("a menu entry without ") + (entry.name.IsEmpty() ? "a name" : "an ID") +
            " is not registered: no row, no node");
    return;
  }
  Name(line, "menu name", entry.name);
  Id(line, "menu ID", entry.id);

  const std::string shown = "entry " + Quoted(plugin.name) + " " + Quoted(entry.id);
  std::int32_t pluginValue = DecimalValue(plugin.id.View());
  std::int32_t menuValue = DecimalValue(entry.id.View());
  std::int32_t number = FunctionNumber(pluginValue, menuValue);
  // The cast comes before the multiplication so that the product is formed in 64 bits; comparing
  // it with the 32-bit result shows whether the function number wrapped.
  std::int64_t exact = static_cast<std::int64_t>(pluginValue) * kFunctionNumberFactor + menuValue;
  if (exact != number) {
    Add(line, "strange",
        shown + ": plug-in ID x " + std::to_string(kFunctionNumberFactor) + " + menu ID is " +
            std::to_string(exact) + ", beyond 32 bits: its function number wraps to " +
            std::to_string(number));
  } else if (number <= 0) {
    Add(line, "strange",
        shown + " has the function number " + std::to_string(number) +
            ": the cached check refuses numbers of 0 or less, and the one-shot check matches "
            "them with the root node");
  }

  // Tested apart from the number's size, so an entry can get both findings. With factor F, menu ID
  // F of plug-in 1 gives F + F, the number of menu ID 0 of plug-in 2; menu ID -1 of plug-in 2
  // gives 2F - 1, the last number of plug-in 1.
  if (menuValue < 0 || menuValue >= kFunctionNumberFactor) {
    Add(line, "strange",
        shown + ": a menu ID outside 0 to " + std::to_string(kFunctionNumberFactor - 1) +
            " gives a function number among another plug-in's numbers (plug-in ID x " +
            std::to_string(kFunctionNumberFactor) + " + menu ID)");
  }

  // The row is found by the ID as written, so "7" and "07" under one plug-in are two rows here.
  // Both are read as 7, so they meet in the number test below instead.
  auto [row, freshRow] =
      rows_.try_emplace({std::string(plugin.name.View()), std::string(entry.id.View())}, line);
  if (!freshRow) {
    Add(line, "merge",
        shown + " has the plug-in name and menu ID of the entry on " + At(row->second) +
            ": they share one row, and the entry read last sets its values");
    // The clash is reported once, as a shared row, without a second finding for the number or the
    // key.
    return;
  }
  auto [other, freshNumber] = numbers_.try_emplace(number, line, shown);
  if (!freshNumber) {
    Add(line, "merge",
        shown + " has the function number " + std::to_string(number) + " of the " +
            other->second.second + " on " + At(other->second.first) + " (menu IDs of " +
            std::to_string(kFunctionNumberFactor) +
            " or more reach into the next plug-in's numbers): the checks "
            "cannot tell them apart");
    return;  // and the two menu nodes are one, by the same key
  }
  // Menu nodes share the key map with classes and plug-ins. An entry 7 under a plug-in without an
  // ID has the number 0 x factor + 7 = 7, which clashes with a plug-in whose ID is "7".
  Key(line, shown, FunctionNumberText(number));
}

}  // namespace

std::vector<LintFinding> LintCatalogue(const std::string& path) {
  try {
    // A new Linter for each call starts with empty maps. A SetupError thrown by Run passes through
    // unchanged; a _com_error is turned into one, so callers have a single kind of failure to
    // handle for both.
    return Linter().Run(path);
  } catch (const _com_error& error) {
    throw SetupError("the XML layer failed with " + DescribeComError(error) + " while reading " +
                     path + ": registration would stop there too");
  }
}

// No value means that there is a function class to walk. The test is the one that Run makes, so
// both give the same reason for the same catalogue.
std::optional<std::string> NothingToRegister(const std::string& path) {
  const char* reason = EmptyCatalogue(CatalogueDocument::Load(path.c_str()));
  if (reason == nullptr) return std::nullopt;
  return std::string(reason);
}

}  // namespace zandrik::cli
