#include "catalogue/catalogue_import.h"

#include "bindings/directory_handle.h"
#include "bindings/directory_open.h"
#include "bindings/xml_calls.h"
#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_walk.h"
#include "catalogue/row_write.h"
#include "catalogue/tree_writer.h"
#include "config/application_directory.h"
#include "config/data_source.h"
#include "config/setup_failure.h"
#include "diagnosis/failure_note.h"
#include "model/function_number.h"
#include "model/function_tree.h"
#include "qirra/data_failure.h"
#include "zandrik_c.h"

namespace zandrik {

namespace {

// The failed write that stopped `result`'s run.
void NoteWriteFailure(const RegistrationResult& result) {
  if (!ReasonsWanted()) return;
  try {
    std::string cause = AfxDataFailureText(result.cause);
    NoteFailure(ZANDRIK_E_WRITE, "registration stopped: writing " + ShownText(result.failedStep) +
                                     " failed" + (cause.empty() ? "" : ": " + cause) +
                                     "; a rerun completes it");
  } catch (...) {
    NoteFailure(ZANDRIK_E_WRITE, "registration stopped at a failed write");
  }
}

// Registers what the walk meets: the root and class node of each class, the node of each
// plug-in that has child nodes, and the row and menu node of each entry with a name and an ID.
// A failed write stops the walk there.
class Importer : public CatalogueVisitor {
 public:
  Importer(const CString& dsn, CGroupUserObj* directory, const EntryDone& entryDone)
      : dsn_(dsn), directory_(directory), entryDone_(entryDone) {
    result_.ran = true;
  }

  const RegistrationResult& result() const { return result_; }
  bool Stopped() const override { return result_.failed; }

  void Class(IXMLDOMElement* /*element*/, const ClassAttributes& functionClass) override {
    // The root is looked up afresh for every class.
    if (!Counted(FindOrAddRoot(directory_, classCode_), "root", CString())) return;
    // Without a name no class node is made and the plug-in nodes go under the root node.
    Counted(FindOrAddNode(directory_, kClassLevel, functionClass.description, functionClass.name,
                          CString(), classCode_),
            "class", functionClass.description);
  }

  void Plugin(IXMLDOMElement* /*element*/, const PluginAttributes& plugin,
              bool hasChildNodes) override {
    pluginCode_ = classCode_;
    if (!hasChildNodes) return;
    // Without a name or an ID no plug-in node is made and the entries go under the class node.
    Counted(FindOrAddNode(directory_, kPluginLevel, plugin.description, plugin.name, plugin.id,
                          pluginCode_),
            "plug-in", plugin.id);
  }

  void Entry(IXMLDOMElement* element, const PluginAttributes& plugin,
             const EntryAttributes& entry) override {
    RegisterEntry(element, plugin, entry);
    if (entryDone_) entryDone_();
  }

 private:
  void RegisterEntry(IXMLDOMElement* /*element*/, const PluginAttributes& plugin,
                     const EntryAttributes& entry) {
    // The menu node call works on its own copy; what it does to it is dropped.
    CString entryCode = pluginCode_;
    if (entry.name.IsEmpty() || entry.id.IsEmpty()) return;

    CString number = FunctionNumberText(FunctionNumber(plugin.id.View(), entry.id.View()));
    PermissionRow row{plugin.id, plugin.name, plugin.description, entry.id, entry.name, number};
    if (WritePermissionRow(dsn_, row) != RowWrite::kWritten) {
      Fail(std::string("the row of plug-in ") + plugin.name.GetString() + ", menu " +
           entry.id.GetString());
      return;
    }
    ++result_.rowsWritten;
    Counted(FindOrAddNode(directory_, kMenuLevel, plugin.name, entry.name, number, entryCode),
            "menu", number);
  }

  // Counts a node step; false, with the failure noted and the run stopped, when it failed.
  bool Counted(NodeOutcome outcome, const char* what, const CString& key) {
    if (outcome == NodeOutcome::kMade) ++result_.nodesAdded;
    if (outcome == NodeOutcome::kRenamed) ++result_.nodesRenamed;
    if (outcome != NodeOutcome::kFailed) return true;
    Fail(std::string("the ") + what + " node" + (key.IsEmpty() ? "" : " with key ") +
         key.GetString());
    return false;
  }

  void Fail(std::string step) {
    result_.failed = true;
    result_.cause = AfxLastDataFailure();
    result_.failedStep = std::move(step);
    NoteWriteFailure(result_);
  }

  const CString& dsn_;
  CGroupUserObj* directory_;
  CString classCode_;   // the class node's code, else the root's
  CString pluginCode_;  // the plug-in node's code, else the class code
  const EntryDone& entryDone_;
  RegistrationResult result_;
};

// Why the catalogue at `path` did not load.
void NoteCatalogueUnread(const CString& path) {
  if (!ReasonsWanted()) return;
  try {
    CString problem = XmlLoadProblem(path);
    NoteFailure(ZANDRIK_E_CATALOGUE,
                "catalogue " + ShownText(path.View()) + " unreadable: " +
                    (problem.IsEmpty() ? std::string("no element below its document element")
                                       : std::string(problem.View())));
  } catch (...) {
    NoteFailure(ZANDRIK_E_CATALOGUE, "catalogue unreadable");
  }
}

}  // namespace

RegistrationResult ImportCatalogue(const EntryDone& entryDone) {
  CString dsn = ReadDataSourceName();
  if (dsn.IsEmpty()) return {};

  CString path = CataloguePath(ApplicationDirectory());
  CatalogueDocument catalogue = CatalogueDocument::Load(path);
  if (!catalogue) {
    NoteCatalogueUnread(path);
    return {};
  }

  // Declared after the document, so that it is deleted first, on every path.
  DirectoryHandle directory = OpenDirectory();
  if (!directory) {
    if (ReasonsWanted() && PermissionsOff(dsn))
      NotePermissionsOff(dsn, "registration writes nothing");
    return {};
  }

  AfxClearDataFailure();
  Importer importer(dsn, directory.get(), entryDone);
  WalkCatalogue(catalogue, importer);
  return importer.result();
}

}  // namespace zandrik
