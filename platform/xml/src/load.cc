// xmlLoadFile: the file is read here, whole, as a plain file path (qirra/os.h), and libxml2
// parses the bytes, so a path is never read as a URL and nothing is fetched.
#include <libxml/parser.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "blank_text.h"
#include "document.h"
#include "failure.h"
#include "libxml_errors.h"
#include "qirra/os.h"
#include "qirra/xml.h"

namespace qirra::xml {
namespace {

// No network; no external DTD or entity is loaded and no entity is substituted (neither
// XML_PARSE_NOENT nor XML_PARSE_DTDLOAD), so external entities stay unread references and
// entity bombs are never expanded; libxml2's size and depth limits stay on (no
// XML_PARSE_HUGE). Line numbers past 65535 are kept. Errors are not printed.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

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

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The encoding named in the file's XML declaration, or empty. Only a declaration at the very
// start of the file counts, as in XML itself.
std::string_view DeclaredEncoding(std::string_view head) {
  if (head.substr(0, 5) != "<?xml") return {};
  std::size_t end = head.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = head.substr(0, end);
  std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t eq = decl.find('=', at);
  if (eq == std::string_view::npos) return {};
  std::size_t open = decl.find_first_of("\"'", eq);
  if (open == std::string_view::npos) return {};
  std::size_t close = decl.find(decl[open], open + 1);
  if (close == std::string_view::npos) return {};
  return decl.substr(open + 1, close - open - 1);
}

// Files that Windows tools save as "GB2312" are code page 936 (GBK), which holds many more
// characters than GB2312 proper; such a file is read as GBK, as Windows' own parser does.
// Null: the declaration stands as it is.
const char* EncodingOverride(std::string_view bytes) {
  std::string_view declared = DeclaredEncoding(bytes.substr(0, 512));
  return EqualsNoCase(declared, "GB2312") ? "GBK" : nullptr;
}

// The parser's error as a person reads it: "line L, column C: what", libxml2's own words.
std::string Describe(const xmlError& error) {
  std::string what = error.message != nullptr ? error.message : "not well-formed";
  while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
  if (error.line <= 0) return what;
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.int2) + ": " +
         what;
}

// The first error of the parse running on this thread, when it is being diagnosed: libxml2
// keeps only the last, which is often a consequence of the first ("premature end of data").
thread_local std::string* firstError = nullptr;
constexpr auto kRecordFirstError = [](void*, auto* error) {
  if (firstError != nullptr && firstError->empty() && error != nullptr &&
      error->level >= XML_ERR_ERROR)
    *firstError = Describe(*error);
};

// `problem`, when not null, receives why no document was made.
IXMLDOMDocumentPtr Load(const char* path, std::string* problem) {
  auto fail = [&](std::string why) {
    if (problem != nullptr) *problem = std::move(why);
    return IXMLDOMDocumentPtr();
  };
  if (path == nullptr || *path == '\0') return fail("no file name");
  // A directory, a pipe or a device is no document; so is a file larger than kMaxFileBytes,
  // which is refused by its size before it is read (the bound is far below what libxml2
  // parses from memory).
  constexpr auto kMaxBytes = static_cast<std::size_t>(kMaxFileBytes);
  static_assert(kMaxBytes < INT_MAX);
  std::optional<os::FileIdentity> file = os::RegularFileIdentity(path);
  if (!file) return fail("not a regular file that can be opened");
  if (file->size > kMaxBytes) return fail("larger than 64 MiB");
  std::string bytes;
  if (!os::ReadFile(path, bytes, {.maxBytes = kMaxBytes + 1}).ok() || bytes.size() > kMaxBytes)
    return fail("cannot be read whole");

  EnsureLibxmlReady();
  ScopedErrorSilence silence;
  ParserContext parser;
  std::string first;
  if (problem != nullptr) {
    firstError = &first;
    parser.get()->sax->serror = kRecordFirstError;
  }
  xmlDocPtr doc = xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, EncodingOverride(bytes), kParseOptions);
  firstError = nullptr;
  if (doc == nullptr || !parser.get()->wellFormed) {
    xmlFreeDoc(doc);
    RaiseIfOutOfMemory(parser.get()->lastError);
    return fail(first.empty() ? Describe(parser.get()->lastError) : first);
  }
  RemoveBlankText(doc);
  XmlPtr<Document> document = Document::Adopt(doc);
  return IXMLDOMDocumentPtr::Adopt(document.Detach());
}

}  // namespace
}  // namespace qirra::xml

IXMLDOMDocumentPtr xmlLoadFile(const char* path) {
  return qirra::xml::RaisingOutOfMemory([&] { return qirra::xml::Load(path, nullptr); });
}

CString xmlLoadFileProblem(const char* path) {
  return qirra::xml::RaisingOutOfMemory([&] {
    std::string problem;
    qirra::xml::Load(path, &problem);
    return CString(problem.c_str());
  });
}
