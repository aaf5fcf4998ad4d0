// Catalogue loading from bytes: the bytes are the catalogue file, read by the real XML layer
// and imported by the library into recording fakes of the settings reader, the data-access
// library and the directory. Only the XML layer's _com_error may leave the import; on every
// path each handle and XML object is released once. Each row is written with its six fields
// in order, its WORKFLOWID the function number of its IDs and its PLUGINNAME upper-cased, and
// its menu node is looked up next by that number; every record handed to the directory is a
// function tree node of level 1 to 4 with terminated texts. The rows are those of a second
// walk of the catalogue through the XML layer's own calls.
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue_import.h"
#include "check.h"
#include "model/cp936_text.h"
#include "model/function_number.h"
#include "model/permission_table.h"
#include "qirra/comerror.h"
#include "qirra/module.h"
#include "qirra/xml.h"
#include "recorder.h"

namespace {

using zandrik::fakes::Call;
using zandrik::fakes::Recorder;

// The application directory of this process: a fresh folder with XMLS/ below it, removed
// when the process exits.
class ApplicationFolder {
 public:
  ApplicationFolder() {
    char pattern[] = "/tmp/zandrik-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/XMLS");
  }
  ~ApplicationFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ApplicationDirectory() {
  static const ApplicationFolder folder;
  return folder.path();
}

bool Terminated(const char* field, std::size_t size) { return std::memchr(field, 0, size); }

void CheckRecords() {
  for (const GroupInfo& record : Recorder::Instance().records()) {
    FUZZ_CHECK(record.level >= 1 && record.level <= 4);
    FUZZ_CHECK(record.groupType == 3);
    FUZZ_CHECK(Terminated(record.name, sizeof record.name));
    FUZZ_CHECK(Terminated(record.code, sizeof record.code));
    FUZZ_CHECK(Terminated(record.workflowId, sizeof record.workflowId));
    FUZZ_CHECK(Terminated(record.address, sizeof record.address));
  }
}

void CheckRows(const std::vector<Call>& calls) {
  const char* const columns[] = {zandrik::kColumnPluginId,          zandrik::kColumnPluginName,
                                 zandrik::kColumnPluginDescription, zandrik::kColumnMenuId,
                                 zandrik::kColumnMenuName,          zandrik::kColumnWorkflowId};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].function != "_AdoWriteRcd") continue;
    FUZZ_CHECK(i >= 6);
    std::vector<std::string> values;
    for (std::size_t c = 0; c < 6; ++c) {
      const Call& set = calls[i - 6 + c];
      FUZZ_CHECK(set.function == "_AdoSetField" && set.args.at(1) == columns[c]);
      values.push_back(set.args.at(2));
    }
    std::string upper = values[1];
    zandrik::UpperCaseBytes(upper.data(), upper.size());
    FUZZ_CHECK(values[1] == upper);
    FUZZ_CHECK(
        values[5] ==
        zandrik::FunctionNumberText(zandrik::FunctionNumber(values[0], values[3])).GetString());
    // The entry's menu node is looked up next, by its number.
    std::size_t next = i + 1;
    while (next < calls.size() && calls[next].function != "_wkGetGroupInfo") ++next;
    FUZZ_CHECK(next < calls.size() && calls[next].args.at(2) == values[5]);
  }
}

// The row fields that the import writes from the catalogue: PLUGINID, PLUGINNAME, PLUGINDES,
// MENUID, MENUNAME.
using RowFields = std::vector<std::string>;

bool HasChildNodes(IXMLDOMElement* element) {
  IXMLDOMNodeListPtr list = xmlFindNodeListChild(element);
  if (!list) throw _com_error(E_POINTER);
  AFX_LONG length = 0;
  list->get_length(&length);
  return length > 0;
}

IXMLDOMElementPtr Next(IXMLDOMElement* element) {
  IXMLDOMNodePtr node;
  element->QueryNode(node.Receive());
  return xmlGetNextElement(node.get());
}

std::string Attribute(IXMLDOMElement* element, const char* name) {
  return std::string(xmlGetAtt(element, name).View());
}

// The rows of a catalogue, walked again through the XML layer's own calls (the first child
// element of a class or plug-in by xmlGetFirstChildElement, where the import walks the child
// list): classes from the first "//root//FunClass" on, plug-ins with child nodes, entries with
// a name and an ID. False when the XML layer raised on the way.
bool ExpectedRows(const std::string& path, std::vector<RowFields>& rows) {
  try {
    IXMLDOMDocumentPtr document = xmlLoadFile(path.c_str());
    IXMLDOMElementPtr root = xmlGetDocElement(document.get());
    if (!root || !xmlGetFirstChildElement(root.get())) return true;
    IXMLDOMNodePtr first = xmlFindNode(root.get(), "//root//FunClass");
    IXMLDOMElementPtr item;
    if (first) first->QueryElement(item.Receive());
    for (; item; item = Next(item.get())) {
      if (!HasChildNodes(item.get())) continue;
      for (IXMLDOMElementPtr plugin = xmlGetFirstChildElement(item.get()); plugin;
           plugin = Next(plugin.get())) {
        std::string name = Attribute(plugin.get(), "name");
        zandrik::UpperCaseBytes(name.data(), name.size());
        RowFields fields = {Attribute(plugin.get(), "ID"), name, Attribute(plugin.get(), "demo")};
        if (!HasChildNodes(plugin.get())) continue;
        for (IXMLDOMElementPtr entry = xmlGetFirstChildElement(plugin.get()); entry;
             entry = Next(entry.get())) {
          std::string menuName = Attribute(entry.get(), "name");
          std::string menuId = Attribute(entry.get(), "ID");
          if (menuName.empty() || menuId.empty()) continue;
          RowFields row = fields;
          row.push_back(menuId);
          row.push_back(menuName);
          rows.push_back(row);
        }
      }
    }
    return true;
  } catch (const _com_error&) {
    return false;
  }
}

// The fields of each row that the import wrote, but the number.
std::vector<RowFields> WrittenRows(const std::vector<Call>& calls) {
  std::vector<RowFields> rows;
  for (std::size_t i = 6; i < calls.size(); ++i) {
    if (calls[i].function != "_AdoWriteRcd") continue;
    RowFields row;
    for (std::size_t c = 0; c < 5; ++c) row.push_back(calls[i - 6 + c].args.at(2));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& directory = ApplicationDirectory();
  const std::string catalogue = directory + "/XMLS/FUN_LIST.XML";
  {
    std::FILE* file = std::fopen(catalogue.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);
  }

  Recorder& recorder = Recorder::Instance();
  recorder.Reset();
  recorder.script().SetDataSourceName("perm");
  for (int i = 0; i < 1024; ++i)
    recorder.script().generatedCodes.push_back("3" + std::to_string(i));

  AfxModuleFileNameScope module((directory + "/host").c_str());
  bool completed = true;
  try {
    // A run whose write failed (the script's codes ran out) stops there, as one that raised.
    completed = !zandrik::ImportCatalogue().failed;
  } catch (const _com_error&) {
    completed = false;  // the XML layer's failures leave the import by design
  }
  FUZZ_CHECK(recorder.HandleFaults().empty());
  FUZZ_CHECK(xmlLiveObjectCount() == 0);
  CheckRecords();
  CheckRows(recorder.calls());

  // Every entry that the catalogue holds is written, in order; an import that raised or
  // stopped wrote the first of them.
  std::vector<RowFields> expected;
  if (ExpectedRows(catalogue, expected)) {
    std::vector<RowFields> written = WrittenRows(recorder.calls());
    if (completed) FUZZ_CHECK(written == expected);
    FUZZ_CHECK(written.size() <= expected.size() &&
               std::equal(written.begin(), written.end(), expected.begin()));
  }
  FUZZ_CHECK(xmlLiveObjectCount() == 0);
  return 0;
}
