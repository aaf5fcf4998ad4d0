// libxml2's error reporting, kept away from the process's stderr, and the translation of its
// error codes. Internal to qirra_xml.
//
// libxml2 prints errors through per-thread handlers unless a parser or XPath context has a
// structured handler of its own. The layer gives every context it makes a handler that
// discards, and while it works it swaps the calling thread's generic and structured handlers
// for discarding ones (restoring them afterwards), which catches the few messages that are
// raised without a context (encoding conversion, for one). Other threads and other libxml2
// users on this thread outside those moments are not affected.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

namespace qirra::xml {

// Makes libxml2 ready for use; safe to call from any thread, any number of times.
void EnsureLibxmlReady();

// Gives the context an error handler that discards.
void SilenceErrors(xmlParserCtxtPtr context);
void SilenceErrors(xmlXPathContextPtr context);

// Swaps the calling thread's libxml2 error handlers for discarding ones while it lives.
class ScopedErrorSilence {
 public:
  ScopedErrorSilence();
  ~ScopedErrorSilence();
  ScopedErrorSilence(const ScopedErrorSilence&) = delete;
  ScopedErrorSilence& operator=(const ScopedErrorSilence&) = delete;

 private:
  xmlGenericErrorFunc generic_;
  void* genericContext_;
  xmlStructuredErrorFunc structured_;
  void* structuredContext_;
};

// Raises _com_error(E_OUTOFMEMORY) when libxml2's last error says that memory ran out. Every
// other libxml2 error means that the input gives no result, which is not raised.
void RaiseIfOutOfMemory(const xmlError& lastError);

}  // namespace qirra::xml
