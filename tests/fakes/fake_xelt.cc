// The settings reader, answering from the script.
#include "qirra/xelt.h"
#include "recorder.h"

using zandrik::fakes::Arg;
using zandrik::fakes::Recorder;

// Looks up a setting by section, key and file together, logs the request, and falls back to the
// caller's default only if the script has no such entry; an empty scripted value is returned as it
// is.
CString _Xelt_GetProfileString(const char* section, const char* key, const char* defaultValue,
                               const char* file) {
  Recorder& recorder = Recorder::Instance();
  recorder.Record("_Xelt_GetProfileString", {Arg(section), Arg(key), Arg(defaultValue), Arg(file)});
  const auto& settings = recorder.script().settings;
  auto it = settings.find({Arg(section), Arg(key), Arg(file)});
  return CString(it != settings.end() ? it->second.c_str() : defaultValue);
}
