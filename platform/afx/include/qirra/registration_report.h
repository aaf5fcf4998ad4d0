// What a registration did, for a host that asks for it on its own thread (the zandrik tool):
// the library's registration stays silent to its caller, and fills the report that the
// calling thread has installed, if any. A host that installs none sees no difference.
//
// The report is the host's, borrowed by the scope; it belongs to the installing thread only
// and the scope restores the report installed before it.
#pragma once

#include "qirra/cstring.h"
#include "qirra/data_failure.h"

struct AfxRegistrationReport {
  long rowsWritten = 0;   // rows of the permission table added or rewritten
  long nodesAdded = 0;    // function tree nodes created
  long nodesRenamed = 0;  // function tree nodes given a new name
  // A write or read of the run failed: the run did not register everything. When `stopped`,
  // it ended at that write, and nothing after it was tried; a rerun completes it.
  bool failed = false;
  bool stopped = false;
  AfxDataFailure cause = AfxDataFailure::kNone;  // as the data library noted it, if it did
  CString failedStep;                            // what was being written, for people
};

// The report installed on this thread; null when none is.
QIRRA_API AfxRegistrationReport* AfxThreadRegistrationReport() noexcept;

class QIRRA_API AfxRegistrationReportScope {
 public:
  explicit AfxRegistrationReportScope(AfxRegistrationReport* report) noexcept;
  ~AfxRegistrationReportScope();
  AfxRegistrationReportScope(const AfxRegistrationReportScope&) = delete;
  AfxRegistrationReportScope& operator=(const AfxRegistrationReportScope&) = delete;

 private:
  AfxRegistrationReport* previous_;
};
