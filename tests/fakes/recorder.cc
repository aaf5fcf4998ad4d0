/*
 * Holds what the fakes share during a test: the ordered call log, the script of answers and a
 * release count per handle name. A fake names a new handle through MakeHandleName, logs calls
 * through Record and gives the name back to Release. HandleFaults then turns the counts into
 * messages. All of it lives in one process-wide object, so Reset must run before each test, or the
 * last one's calls and handles carry over.
 */
#include "recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "escaped.h"

namespace zandrik::fakes {

using zandrik::testing::Escaped;

namespace {

// The fakes build and show records on their own, not with the library's field rules.
template <std::size_t N>
void Put(char (&field)[N], std::string_view text) {
  // At most N - 1 bytes are copied over the zeroed field, so a terminator is left and longer text
  // is cut.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  // strnlen stops at N, so a field filled without a terminator is not read past its end.
  return std::string(field, strnlen(field, N));
}

}  // namespace

void PrintTo(const Call& call, std::ostream* out) {
  *out << call.function << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i)
    *out << (i ? ", " : "") << '"' << Escaped(call.args[i]) << '"';
  *out << ")";
  if (!call.result.empty()) *out << " -> " << call.result;
}

void Script::SetDataSourceName(std::string name) {
  settings[{kDataSourceSection, kDataSourceKey, kSettingsFile}] = std::move(name);
}

GroupInfo MakeGroup(std::string_view name, std::string_view workflowId, std::string_view code) {
  GroupInfo record;
  // Clears the padding and the fields not set below, since kept records may be compared byte for
  // byte.
  std::memset(&record, 0, sizeof record);
  Put(record.name, name);
  Put(record.workflowId, workflowId);
  Put(record.code, code);
  record.groupType = 3;
  return record;
}

std::string Summary(const GroupInfo& r) {
  return Text(r.name) + "|" + Text(r.code) + "|" + Text(r.workflowId) + "|" + Text(r.address) +
         "|" + std::to_string(r.level) + "|" + std::to_string(r.groupType);
}

Recorder& Recorder::Instance() {
  // Never deleted, so it stays usable during static destruction.
  static Recorder* recorder = new Recorder();
  return *recorder;
}

void Recorder::Reset() {
  script_ = std::make_unique<Script>();
  calls_.clear();
  counters_.clear();
  released_.clear();
  faults_.clear();
  kept_.clear();
  records_.clear();
}

std::vector<std::string> Recorder::Functions() const {
  std::vector<std::string> names;
  for (const Call& call : calls_) names.push_back(call.function);
  return names;
}

std::vector<Call> Recorder::CallsOf(std::string_view function) const {
  std::vector<Call> found;
  for (const Call& call : calls_)
    if (call.function == function) found.push_back(call);
  return found;
}

void Recorder::Record(std::string function, std::vector<std::string> args, std::string result) {
  // Decided before `function` is moved into the log; the throw below therefore reads the name back
  // from the entry.
  bool fail = !script_->throwIn.empty() && script_->throwIn == function;
  calls_.push_back(Call{std::move(function), std::move(args), std::move(result)});
  if (fail) throw FakeFailure(calls_.back().function);
}

std::string Recorder::MakeHandleName(const std::string& prefix) {
  std::string name = prefix + std::to_string(++counters_[prefix]);
  // The zero entry marks the handle as live and lets Release tell it from an unknown name.
  released_[name] = 0;
  return name;
}

void Recorder::Release(const std::string& name) {
  auto it = released_.find(name);
  // Only the second release adds a fault; a third raises the count without another message.
  if (it == released_.end()) {
    faults_.push_back(name + " released but never made");
  } else if (++it->second == 2) {
    faults_.push_back(name + " released twice");
  }
}

std::vector<std::string> Recorder::HandleFaults() const {
  std::vector<std::string> faults = faults_;
  for (const auto& [name, count] : released_)
    if (count == 0) faults.push_back(name + " never released");
  return faults;
}

int Recorder::LiveHandles() const {
  int live = 0;
  for (const auto& [name, count] : released_) live += count == 0 ? 1 : 0;
  return live;
}

std::string Arg(const char* text) { return text == nullptr ? std::string("(null)") : text; }

std::string Arg(long long number) { return std::to_string(number); }

}  // namespace zandrik::fakes
