#include "catalogue/catalogue_import.h"

#include "bindings/directory_handle.h"
#include "bindings/directory_open.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/row_write.h"
#include "catalogue/tree_writer.h"
#include "config/application_directory.h"
#include "config/data_source.h"
#include "model/function_number.h"
#include "model/function_tree.h"

namespace zandrik {

namespace {

// What every step of one run works with.
struct Run {
  const CString& dsn;
  CGroupUserObj* directory;
};

void ImportEntry(const Run& run, const PluginAttributes& plugin, const CString& runningCode,
                 IXMLDOMElement* element) {
  // The menu node call works on its own copy; what it does to it is dropped.
  CString entryCode = runningCode;
  EntryAttributes entry = EntryAttributes::Read(element);
  if (entry.name.IsEmpty() || entry.id.IsEmpty()) return;

  CString number = FunctionNumberText(FunctionNumber(plugin.id.View(), entry.id.View()));
  PermissionRow row{plugin.id, plugin.name, plugin.description, entry.id, entry.name, number};
  if (!WritePermissionRow(run.dsn, row)) return;

  AddFunctionNode(run.directory, kMenuLevel, plugin.name, entry.name, number, entryCode);
}

void ImportPlugin(const Run& run, const CString& classCode, IXMLDOMElement* element) {
  CString runningCode = classCode;
  PluginAttributes plugin = PluginAttributes::Read(element);
  ChildItems entries(element);
  if (!entries.HasChildNodes()) return;

  // Without a name or an ID no plug-in node is made and the entries go under the class node.
  AddFunctionNode(run.directory, kPluginLevel, plugin.description, plugin.name, plugin.id,
                  runningCode);
  for (IXMLDOMElementPtr entry = entries.First(); entry; entry = NextItem(entry.get())) {
    ImportEntry(run, plugin, runningCode, entry.get());
  }
}

void ImportClass(const Run& run, IXMLDOMElement* element) {
  // The root is looked up afresh for every class.
  CString runningCode = AddFunctionRoot(run.directory);
  ClassAttributes functionClass = ClassAttributes::Read(element);
  // Without a name no class node is made and the plug-in nodes go under the root node.
  AddFunctionNode(run.directory, kClassLevel, functionClass.description, functionClass.name,
                  CString(), runningCode);
  const CString classCode = runningCode;

  ChildItems plugins(element);
  if (!plugins.HasChildNodes()) return;
  for (IXMLDOMElementPtr plugin = plugins.First(); plugin; plugin = NextItem(plugin.get())) {
    ImportPlugin(run, classCode, plugin.get());
  }
}

}  // namespace

void ImportCatalogue() {
  CString dsn = ReadDataSourceName();
  if (dsn.IsEmpty()) return;

  CatalogueDocument catalogue = CatalogueDocument::Load(CataloguePath(ApplicationDirectory()));
  if (!catalogue) return;

  // Declared after the document, so that it is deleted first, on every path.
  DirectoryHandle directory = OpenDirectory();
  if (!directory) return;

  Run run{dsn, directory.get()};
  for (IXMLDOMElementPtr functionClass = catalogue.FirstClass(); functionClass;
       functionClass = NextItem(functionClass.get())) {
    ImportClass(run, functionClass.get());
  }
}

}  // namespace zandrik
