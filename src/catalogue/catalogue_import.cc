#include "catalogue/catalogue_import.h"

#include "bindings/directory_handle.h"
#include "bindings/directory_open.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_walk.h"
#include "catalogue/row_write.h"
#include "catalogue/tree_writer.h"
#include "config/application_directory.h"
#include "config/data_source.h"
#include "model/function_number.h"
#include "model/function_tree.h"

namespace zandrik {

namespace {

// Registers what the walk meets: the root and class node of each class, the node of each
// plug-in that has child nodes, and the row and menu node of each entry with a name and an ID.
class Importer : public CatalogueVisitor {
 public:
  Importer(const CString& dsn, CGroupUserObj* directory) : dsn_(dsn), directory_(directory) {}

  void Class(IXMLDOMElement* /*element*/, const ClassAttributes& functionClass) override {
    // The root is looked up afresh for every class.
    classCode_ = AddFunctionRoot(directory_);
    // Without a name no class node is made and the plug-in nodes go under the root node.
    AddFunctionNode(directory_, kClassLevel, functionClass.description, functionClass.name,
                    CString(), classCode_);
  }

  void Plugin(IXMLDOMElement* /*element*/, const PluginAttributes& plugin,
              bool hasChildNodes) override {
    pluginCode_ = classCode_;
    if (!hasChildNodes) return;
    // Without a name or an ID no plug-in node is made and the entries go under the class node.
    AddFunctionNode(directory_, kPluginLevel, plugin.description, plugin.name, plugin.id,
                    pluginCode_);
  }

  void Entry(IXMLDOMElement* /*element*/, const PluginAttributes& plugin,
             const EntryAttributes& entry) override {
    // The menu node call works on its own copy; what it does to it is dropped.
    CString entryCode = pluginCode_;
    if (entry.name.IsEmpty() || entry.id.IsEmpty()) return;

    CString number = FunctionNumberText(FunctionNumber(plugin.id.View(), entry.id.View()));
    PermissionRow row{plugin.id, plugin.name, plugin.description, entry.id, entry.name, number};
    if (!WritePermissionRow(dsn_, row)) return;

    AddFunctionNode(directory_, kMenuLevel, plugin.name, entry.name, number, entryCode);
  }

 private:
  const CString& dsn_;
  CGroupUserObj* directory_;
  CString classCode_;   // the class node's code, else the root's
  CString pluginCode_;  // the plug-in node's code, else the class code
};

}  // namespace

void ImportCatalogue() {
  CString dsn = ReadDataSourceName();
  if (dsn.IsEmpty()) return;

  CatalogueDocument catalogue = CatalogueDocument::Load(CataloguePath(ApplicationDirectory()));
  if (!catalogue) return;

  // Declared after the document, so that it is deleted first, on every path.
  DirectoryHandle directory = OpenDirectory();
  if (!directory) return;

  Importer importer(dsn, directory.get());
  WalkCatalogue(catalogue, importer);
}

}  // namespace zandrik
