// The function tree writer: finds or creates the root node, and finds (renaming it when its
// name changed) or creates one class, plug-in or menu node by its key.
//
// `handle` is the caller's directory handle, borrowed and left open; null makes both calls do
// nothing. Texts are code page 936 bytes. Nothing is reported or thrown: the results of the
// directory's add and update are not examined, and a failed code generation adds nothing.
#pragma once

#include "qirra/cstring.h"

class CGroupUserObj;

namespace zandrik {

// The code of the first top-level group named exactly "系统功能", else of a new root node
// generated under "3" (returned even when adding it failed); empty when the handle is null
// or no code can be generated.
CString AddFunctionRoot(CGroupUserObj* handle);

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
// other than by the case of single-byte ASCII letters. Not found: a code is generated below
// the parent code that `ioCode` holds on entry, the node is added with it and `ioCode` takes
// it. `ioCode` is left as it was when the arguments fail the checks or no code is generated.
void AddFunctionNode(CGroupUserObj* handle, int level, const CString& altText,
                     const CString& nameText, const CString& keyText, CString& ioCode);

}  // namespace zandrik
