// The function tree writer: finds or creates the root node, and finds (renaming it when its
// name changed) or creates one class, plug-in or menu node by its key.
//
// `handle` is the caller's directory handle, borrowed and left open; null makes both calls do
// nothing. Texts are code page 936 bytes. Nothing is reported to the caller of the exported
// functions or thrown. Inside the library, each call says what became of the node, so that the
// import can tell a node that the catalogue's texts do not ask for from a write that failed.
//
// Finding and creating is atomic across processes: when the directory reports that another
// writer made the missing node in the meantime, the lookup is made again and that node is used.
#pragma once

#include "qirra/cstring.h"

class CGroupUserObj;

namespace zandrik {

enum class NodeOutcome {
  kFound,    // the node was there (and kept its name)
  kRenamed,  // the node was there and took the new name
  kMade,     // the node was created
  kNone,     // no node, by the texts: a required text is empty (or the handle is null)
  kFailed,   // a write or a code generation failed: the node is not there as asked
};

// The root node's code in `code`: of the first top-level group named exactly "系统功能", else
// of a new root node generated under "3". kFailed, with `code` empty, when no code could be
// generated or the add failed; kNone, `code` empty, for a null handle.
NodeOutcome FindOrAddRoot(CGroupUserObj* handle, CString& code);

// The node of `level` (1 and above; 5 and above are written like 4, with the level kept):
//
//   level   name       key        must not be empty
//   1       nameText   keyText    nameText
//   2       nameText   altText    nameText
//   3       altText    keyText    nameText, keyText
//   4+      nameText   keyText    nameText, keyText
//
// The node is looked up by its key (cut to the field) over the whole directory. Found: `ioCode`
// takes its code, and its name is replaced, in place, when it differs from the whole name text
// other than by the case of single-byte ASCII letters (kFailed when that update fails; `ioCode`
// still holds the node's code). Not found: a code is generated below the parent code that
// `ioCode` holds on entry, the node is added with it and `ioCode` takes it. `ioCode` is left as
// it was when the arguments fail the checks (kNone), no code is generated or the add fails
// (kFailed).
NodeOutcome FindOrAddNode(CGroupUserObj* handle, int level, const CString& altText,
                          const CString& nameText, const CString& keyText, CString& ioCode);

// The exported functions' forms: the root's code, empty when there is none; the node's code
// in `ioCode`, which keeps the parent code when no node was found or made.
CString AddFunctionRoot(CGroupUserObj* handle);
void AddFunctionNode(CGroupUserObj* handle, int level, const CString& altText,
                     const CString& nameText, const CString& keyText, CString& ioCode);

}  // namespace zandrik
