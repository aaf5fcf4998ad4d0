// xmlLoadFile on POSIX: the file is opened here, as a plain file path, and libxml2 parses
// from the descriptor, so a path is never read as a URL and nothing is fetched.
#include <fcntl.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include "blank_text.h"
#include "document.h"
#include "failure.h"
#include "libxml_errors.h"
#include "qirra/xml.h"

namespace qirra::xml {
namespace {

// No network; no external DTD or entity is loaded and no entity is substituted (neither
// XML_PARSE_NOENT nor XML_PARSE_DTDLOAD), so external entities stay unread references and
// entity bombs are never expanded; libxml2's size and depth limits stay on (no
// XML_PARSE_HUGE). Line numbers past 65535 are kept. Errors are not printed.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

class ParserContext {
 public:
  ParserContext() : context_(xmlNewParserCtxt()) {
    if (context_ == nullptr) Raise(E_OUTOFMEMORY);
    SilenceErrors(context_);
  }
  ~ParserContext() { xmlFreeParserCtxt(context_); }
  ParserContext(const ParserContext&) = delete;
  ParserContext& operator=(const ParserContext&) = delete;
  xmlParserCtxtPtr get() const noexcept { return context_; }

 private:
  xmlParserCtxtPtr context_;
};

// A regular file opened for reading, or -1: a directory or a FIFO is no document. O_NONBLOCK
// keeps open() from waiting for a FIFO's writer; it changes nothing for a regular file.
int OpenRegularFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

IXMLDOMDocumentPtr Load(const char* path) {
  if (path == nullptr || *path == '\0') return IXMLDOMDocumentPtr();
  Descriptor file(OpenRegularFile(path));
  if (file.get() < 0) return IXMLDOMDocumentPtr();

  EnsureLibxmlReady();
  ScopedErrorSilence silence;
  ParserContext parser;
  xmlDocPtr doc = xmlCtxtReadFd(parser.get(), file.get(), nullptr, nullptr, kParseOptions);
  if (doc == nullptr || !parser.get()->wellFormed) {
    xmlFreeDoc(doc);
    RaiseIfOutOfMemory(parser.get()->lastError);
    return IXMLDOMDocumentPtr();
  }
  RemoveBlankText(doc);
  XmlPtr<Document> document = Document::Adopt(doc);
  return IXMLDOMDocumentPtr::Adopt(document.Detach());
}

}  // namespace
}  // namespace qirra::xml

IXMLDOMDocumentPtr xmlLoadFile(const char* path) {
  return qirra::xml::RaisingOutOfMemory([&] { return qirra::xml::Load(path); });
}
