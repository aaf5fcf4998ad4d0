// The exported entry points of registration. Each only delegates. `ignoredText` of
// _ZandrikAddFuntion is never read.
#include "catalogue/catalogue_import.h"
#include "catalogue/tree_writer.h"
#include "zandrik.h"

void _ZandrikInit() { zandrik::ImportCatalogue(); }

CString _ZandrikAddFunRoot(CGroupUserObj* groupObj) { return zandrik::AddFunctionRoot(groupObj); }

void _ZandrikAddFuntion(CGroupUserObj* groupObj, int level, CString /*ignoredText*/,
                        CString altText, CString nameText, CString keyText, CString& ioCode) {
  zandrik::AddFunctionNode(groupObj, level, altText, nameText, keyText, ioCode);
}
