#include "libxml_errors.h"

#include "encodings.h"
#include "failure.h"

namespace qirra::xml {
namespace {

void DiscardGeneric(void*, const char*, ...) {}

// Written as a generic lambda so that it fits the handler type whether libxml2 passes the
// error as `xmlError*` or as `const xmlError*`.
constexpr auto kDiscardStructured = [](void*, auto*) {};

}  // namespace

void EnsureLibxmlReady() {
  // A function-local static is initialised once, thread-safely; libxml2 asks that
  // xmlInitParser run before parsers are used on several threads.
  static const bool ready = [] {
    xmlInitParser();
    RegisterSystemEncodings();
    return true;
  }();
  (void)ready;
}

void SilenceErrors(xmlParserCtxtPtr context) {
  // libxml2 prefers sax->serror to every other channel for the parser's own errors (the
  // handler block that xmlNewParserCtxt makes is a SAX2 one, which it requires).
  context->sax->serror = kDiscardStructured;
}

void SilenceErrors(xmlXPathContextPtr context) {
  context->error = kDiscardStructured;
  context->userData = nullptr;
}

ScopedErrorSilence::ScopedErrorSilence()
    : generic_(xmlGenericError),
      genericContext_(xmlGenericErrorContext),
      structured_(xmlStructuredError),
      structuredContext_(xmlStructuredErrorContext) {
  xmlSetGenericErrorFunc(nullptr, DiscardGeneric);
  xmlSetStructuredErrorFunc(nullptr, kDiscardStructured);
}

ScopedErrorSilence::~ScopedErrorSilence() {
  xmlSetGenericErrorFunc(genericContext_, generic_);
  xmlSetStructuredErrorFunc(structuredContext_, structured_);
}

void RaiseIfOutOfMemory(const xmlError& lastError) {
  if (lastError.code == XML_ERR_NO_MEMORY) Raise(E_OUTOFMEMORY);
}

}  // namespace qirra::xml
