// The conninfo check against libpq's own reading of the text (PQconninfoParse): whatever
// libpq would read a password or an SSL key password from is never accepted, and what libpq
// reads without one is accepted, not called malformed.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "conninfo.h"

namespace {

using qirra::db::detail::CheckConninfo;
using qirra::db::detail::ConninfoVerdict;

// Whether libpq reads the text, and whether it then holds a secret.
struct LibpqReading {
  bool parsed = false;
  bool hasSecret = false;
};

LibpqReading ReadWithLibpq(const std::string& text) {
  LibpqReading reading;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  if (error != nullptr) PQfreemem(error);
  if (options == nullptr) return reading;
  reading.parsed = true;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    std::string_view keyword = option->keyword;
    if ((keyword == "password" || keyword == "sslpassword") && option->val != nullptr &&
        option->val[0] != '\0')
      reading.hasSecret = true;
  }
  PQconninfoFree(options);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  ConninfoVerdict verdict = CheckConninfo(text);
  LibpqReading libpq = ReadWithLibpq(text);
  if (libpq.hasSecret) FUZZ_CHECK(verdict != ConninfoVerdict::kAccepted);
  if (libpq.parsed && !libpq.hasSecret) FUZZ_CHECK(verdict != ConninfoVerdict::kMalformed);
  return 0;
}
