#include "catalogue/tree_writer.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "bindings/directory_calls.h"
#include "catalogue/root_node.h"
#include "model/cp936_text.h"
#include "model/function_tree.h"
#include "model/group_fields.h"

namespace zandrik {

namespace {

// How often a writer looks again after other writers made what it missed. Each time another
// writer has just added a node that this one needs, so a few suffice; the bound only keeps a
// directory that always answers so from holding the caller for good.
constexpr int kLooks = 8;

GroupInfo ZeroedRecord() {
  GroupInfo record;
  std::memset(&record, 0, sizeof record);
  return record;
}

// The generated code, read within the buffer even if the directory filled all of it.
std::string_view GeneratedCode(const char (&buffer)[kGeneratedCodeSize]) {
  return ReadField(buffer);
}

// The root node's code into `code`; false when there is no root node.
bool FindRoot(CGroupUserObj* handle, CString& code) {
  std::optional<GroupInfo> root = FindRootNode(handle);
  if (!root) return false;
  code = CString(ReadField(root->code));
  return true;
}

}  // namespace

NodeOutcome FindOrAddRoot(CGroupUserObj* handle, CString& code) {
  code = CString();
  if (handle == nullptr) return NodeOutcome::kNone;

  for (int look = 0; look < kLooks; ++look) {
    if (FindRoot(handle, code)) return NodeOutcome::kFound;

    char generated[kGeneratedCodeSize];
    NewCode made = GenerateChildCode(handle, kRootParentCode, generated);
    if (made == NewCode::kLookAgain) continue;
    if (made == NewCode::kFailed) return NodeOutcome::kFailed;

    GroupInfo record = ZeroedRecord();
    WriteField(record.name, kRootNodeName);
    WriteField(record.code, GeneratedCode(generated));
    record.level = static_cast<std::int16_t>(kRootLevel);
    record.groupType = static_cast<std::int16_t>(kFunctionTreeGroupType);
    if (!AddGroup(handle, record)) return NodeOutcome::kFailed;
    code = CString(GeneratedCode(generated));
    return NodeOutcome::kMade;
  }
  return NodeOutcome::kFailed;
}

NodeOutcome FindOrAddNode(CGroupUserObj* handle, int level, const CString& altText,
                          const CString& nameText, const CString& keyText, CString& ioCode) {
  if (handle == nullptr || level < 1 || nameText.IsEmpty()) return NodeOutcome::kNone;
  if (level > kClassLevel && keyText.IsEmpty()) return NodeOutcome::kNone;

  const CString& name = level == kPluginLevel ? altText : nameText;
  const CString& key = level == kClassLevel ? altText : keyText;

  for (int look = 0; look < kLooks; ++look) {
    GroupInfo record = ZeroedRecord();
    WriteField(record.name, name.View());
    WriteField(record.workflowId, key.View());
    // The key goes to the lookup as cut to the field, from a copy: the directory fills
    // `record` while it reads the key.
    char cutKey[sizeof record.workflowId];
    std::memcpy(cutKey, record.workflowId, sizeof cutKey);

    if (FindGroupByWorkflowId(handle, cutKey, record)) {
      ioCode = CString(ReadField(record.code));
      // The whole name text, not the cut one: a name longer than the field is rewritten by
      // every later write, with the same cut bytes.
      if (EqualIgnoringCase(ReadField(record.name), name.View())) return NodeOutcome::kFound;
      WriteField(record.name, name.View());
      return UpdateGroupByCode(handle, ioCode.GetString(), record) ? NodeOutcome::kRenamed
                                                                   : NodeOutcome::kFailed;
    }

    char code[kGeneratedCodeSize];
    NewCode made = GenerateChildCode(handle, ioCode.GetString(), code);
    if (made == NewCode::kLookAgain) continue;
    if (made == NewCode::kFailed) return NodeOutcome::kFailed;

    record = ZeroedRecord();
    WriteField(record.name, name.View());
    WriteField(record.code, GeneratedCode(code));
    WriteField(record.workflowId, key.View());
    WriteField(record.address, kNodeAddress);
    record.level = static_cast<std::int16_t>(level);  // its low 16 bits
    record.groupType = static_cast<std::int16_t>(kFunctionTreeGroupType);
    // A node that was not stored is no parent: the caller keeps the code it gave.
    if (!AddGroup(handle, record)) return NodeOutcome::kFailed;
    ioCode = CString(GeneratedCode(code));
    return NodeOutcome::kMade;
  }
  return NodeOutcome::kFailed;
}

CString AddFunctionRoot(CGroupUserObj* handle) {
  CString code;
  FindOrAddRoot(handle, code);
  return code;
}

void AddFunctionNode(CGroupUserObj* handle, int level, const CString& altText,
                     const CString& nameText, const CString& keyText, CString& ioCode) {
  FindOrAddNode(handle, level, altText, nameText, keyText, ioCode);
}

}  // namespace zandrik
