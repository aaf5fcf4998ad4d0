#include "catalogue/tree_writer.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "bindings/directory_calls.h"
#include "model/cp936_text.h"
#include "model/function_tree.h"
#include "model/group_fields.h"

namespace zandrik {

namespace {

GroupInfo ZeroedRecord() {
  GroupInfo record;
  std::memset(&record, 0, sizeof record);
  return record;
}

// The generated code, read within the buffer even if the directory filled all of it.
std::string_view GeneratedCode(const char (&buffer)[kGeneratedCodeSize]) {
  return ReadField(buffer);
}

}  // namespace

CString AddFunctionRoot(CGroupUserObj* handle) {
  if (handle == nullptr) return CString();

  // Byte for byte: ReadField stops at the terminator, so "系统功能" followed by more bytes
  // is another name.
  for (const GroupInfo& group : ListTopLevelGroups(handle)) {
    if (ReadField(group.name) == kRootNodeName) return CString(ReadField(group.code));
  }

  char code[kGeneratedCodeSize];
  GenerateChildCode(handle, kRootParentCode, code);
  if (code[0] == '\0') return CString();

  GroupInfo record = ZeroedRecord();
  WriteField(record.name, kRootNodeName);
  WriteField(record.code, GeneratedCode(code));
  record.level = static_cast<std::int16_t>(kRootLevel);
  record.groupType = static_cast<std::int16_t>(kFunctionTreeGroupType);
  AddGroup(handle, record);
  return CString(GeneratedCode(code));
}

void AddFunctionNode(CGroupUserObj* handle, int level, const CString& altText,
                     const CString& nameText, const CString& keyText, CString& ioCode) {
  if (handle == nullptr || level < 1 || nameText.IsEmpty()) return;
  if (level > kClassLevel && keyText.IsEmpty()) return;

  const CString& name = level == kPluginLevel ? altText : nameText;
  const CString& key = level == kClassLevel ? altText : keyText;

  GroupInfo record = ZeroedRecord();
  WriteField(record.name, name.View());
  WriteField(record.workflowId, key.View());
  // The key goes to the lookup as cut to the field, from a copy: the directory fills `record`
  // while it reads the key.
  char cutKey[sizeof record.workflowId];
  std::memcpy(cutKey, record.workflowId, sizeof cutKey);

  if (FindGroupByWorkflowId(handle, cutKey, record)) {
    ioCode = CString(ReadField(record.code));
    // The whole name text, not the cut one: a name longer than the field is rewritten by
    // every later write, with the same cut bytes.
    if (!EqualIgnoringCase(ReadField(record.name), name.View())) {
      WriteField(record.name, name.View());
      UpdateGroupByCode(handle, ioCode.GetString(), record);
    }
    return;
  }

  char code[kGeneratedCodeSize];
  GenerateChildCode(handle, ioCode.GetString(), code);
  if (code[0] == '\0') return;

  record = ZeroedRecord();
  WriteField(record.name, name.View());
  WriteField(record.code, GeneratedCode(code));
  WriteField(record.workflowId, key.View());
  WriteField(record.address, kNodeAddress);
  record.level = static_cast<std::int16_t>(level);  // its low 16 bits
  record.groupType = static_cast<std::int16_t>(kFunctionTreeGroupType);
  AddGroup(handle, record);
  ioCode = CString(GeneratedCode(code));
}

}  // namespace zandrik
