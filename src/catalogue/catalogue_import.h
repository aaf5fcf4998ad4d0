// The catalogue import behind _ZandrikInit: registers every menu entry of the function
// catalogue as a row of the permission table and a menu node of the function tree, below its
// plug-in node, its class node and the root node.
#pragma once

#include <functional>
#include <string>

#include "qirra/data_failure.h"

namespace zandrik {

// What one run did, for the library's own tools (the import itself stays silent to a host).
struct RegistrationResult {
  bool ran = false;  // the catalogue was loaded and a directory handle opened
  long rowsWritten = 0;
  long nodesAdded = 0;
  long nodesRenamed = 0;
  // A write or read of the run failed, and the run ended there, trying nothing after it; a
  // rerun completes what is missing.
  bool failed = false;
  AfxDataFailure cause = AfxDataFailure::kNone;  // as the data libraries noted it, if they did
  std::string failedStep;  // the first failed step, for people (keys as code page 936 bytes)
};

// Reads the data-source name, loads the catalogue below the application directory
// (CataloguePath) and opens a directory handle; stops silently, writing nothing, when the name
// is empty, the catalogue does not load or has no element below its document element, or no
// handle can be had (a data source that does not enforce permissions gives none). Then, class by
// class, plug-in by plug-in and entry by entry: the entry's row first, then its menu node. Skipped
// silently: a plug-in without child nodes, an entry with an empty name or ID. "Child nodes" are
// nodes of any kind: a plug-in whose children are only comments gets its node and no entries, as a
// class without plug-ins gets its node.
//
// A failed write is a node or a row not made, and the run stops there: nothing is written
// under a node that does not exist, and what was written before stays, so a rerun completes it
// to the end state of one uninterrupted run. A failed code generation counts as a failed write;
// only a node that the catalogue's own texts do not ask for (an empty name or ID) gives the
// fallback of its children going under the level above. An entry whose table does not open
// stops the run too: skipping it would let the entries after it draw the codes that a whole
// run gives it, so that no rerun could reach the state of one uninterrupted run.
//
// The XML layer's _com_error leaves this function; what was written before stays written, and
// the directory handle, the table handle and every XML object are released on the way out.
//
// `entryDone`, when set, is called after each menu entry that the walk meets (registered or
// skipped), for a tool that shows progress; it must not throw.
using EntryDone = std::function<void()>;
RegistrationResult ImportCatalogue(const EntryDone& entryDone = {});

}  // namespace zandrik
