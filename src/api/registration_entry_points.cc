// The exported entry points of registration. Each only delegates. `ignoredText` of
// _ZandrikAddFuntion is never read.
// Each call is one look at the files it reads, as in entry_points.cc.
#include "api/registration.h"
#include "catalogue/catalogue_import.h"
#include "catalogue/tree_writer.h"
#include "diagnosis/failure_note.h"
#include "qirra/file_watch.h"
#include "zandrik.h"

zandrik::RegistrationResult zandrik::RunRegistration(const EntryDone& entryDone) {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return ImportCatalogue(entryDone);
}

// Silent to the host: what the run did goes nowhere.
void _ZandrikInit() { zandrik::RunRegistration(); }

CString _ZandrikAddFunRoot(CGroupUserObj* groupObj) {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  return zandrik::AddFunctionRoot(groupObj);
}

void _ZandrikAddFuntion(CGroupUserObj* groupObj, int level, CString /*ignoredText*/,
                        CString altText, CString nameText, CString keyText, CString& ioCode) {
  qirra::FileWatchScope call;
  zandrik::FailureScope failures;
  zandrik::AddFunctionNode(groupObj, level, altText, nameText, keyText, ioCode);
}
