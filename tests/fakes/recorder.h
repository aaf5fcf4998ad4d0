// Recording fakes of the platform libraries (settings reader, data access, group directory):
// the same functions as their public headers, linked instead of the real libraries.
//
// Every call is appended to one ordered log with its arguments as text (texts as their bytes,
// numbers in decimal, handles by name: "area1", "dir1", ..., "null"). Answers come from a
// Script that a test fills before the call. Every handle that a fake makes is tracked, and
// HandleFaults() names each one released twice, released without being made, or never
// released. Handles are kept until Reset(), so a double release never touches freed memory.
//
// Another fake (e.g. of the XML layer) joins by calling Recorder::Record and, for the
// handles it makes, MakeHandleName/Release.
//
// One test at a time, one thread: the recorder is a process-wide singleton.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "qirra/types.h"
#include "qirra/wk.h"
#include "xml_script.h"

namespace zandrik::fakes {

struct Call {
  Call(std::string f, std::vector<std::string> a = {}, std::string r = "")
      : function(std::move(f)), args(std::move(a)), result(std::move(r)) {}

  std::string function;
  std::vector<std::string> args;
  std::string result;  // the name of the handle that the call made, else ""

  friend bool operator==(const Call&, const Call&) = default;
};
void PrintTo(const Call& call, std::ostream* out);

// Thrown by the fake function that Script::throwIn names, after the call is recorded.
struct FakeFailure : std::runtime_error {
  explicit FakeFailure(const std::string& function) : std::runtime_error(function) {}
};

// Code page 936 bytes of the settings that select the data source.
inline constexpr char kDataSourceSection[] = "\xCA\xFD\xBE\xDD\xD4\xB4";
inline constexpr char kDataSourceKey[] = "\xC3\xFB\xB3\xC6";
inline constexpr char kSettingsFile[] = "qirraconfig.ini";

struct Script {
  // Settings reader: the value by (section, key, file); a missing one gives the default.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> settings;
  void SetDataSourceName(std::string name);

  // Data sources: the kind by name (defaultKind for the others).
  std::map<std::string, int> kinds;
  int defaultKind = 1;
  bool connectionInfoFails = false;
  std::optional<std::string> connectionDsn;  // m_dsn written; default: the name asked for
  std::string login = "the-login";
  std::string password = "the-password";

  // Tables: whether _AdoOpenFileArea gives null, whether a handle opens, and the rows, as
  // the WORKFLOWID selected by each exact filter text (another filter selects nothing).
  bool openReturnsNull = false;
  bool tableOpens = true;
  std::map<std::string, std::string> rows;

  // Directory.
  bool createReturnsNull = false;
  int bindResult = 1;
  std::map<AFX_LONG, std::vector<GroupInfo>> userGroups;
  std::vector<GroupInfo> topLevelGroups;
  std::deque<std::string> generatedCodes;  // handed out in order; none left: failure
  // A generated code of this text is none, with the answer that another writer made what the
  // handle's last lookup missed.
  static constexpr const char* kLookAgain = "<look again>";
  std::set<std::string> failingAdds;     // codes whose _wkAddGroupInfo answers 0
  std::set<std::string> failingUpdates;  // codes whose _wkUpdateGroupInfo answers 0
  bool writeFails = false;               // _AdoWriteRcd answers 0
  // The next _AdoWriteRcd answers 0, and the selected key then has a row (another writer's).
  bool anotherWriterAddsTheRow = false;
  bool selectFails = false;  // _AdoGetRecordset answers 0
  std::map<std::string, GroupInfo> groupsByWorkflowId;

  // The XML layer: documents and failures (xml_script.h).
  XmlScript xml;

  // The function whose fake throws FakeFailure.
  std::string throwIn;
};

// A function tree group as the directory would store it.
GroupInfo MakeGroup(std::string_view name, std::string_view workflowId, std::string_view code = "");
// The fields of a record that a log shows: name|code|workflowId|address|level|groupType.
std::string Summary(const GroupInfo& record);

class Recorder {
 public:
  static Recorder& Instance();

  // A fresh script, an empty log, no handles.
  void Reset();
  // Empties the log only: the script and the handles stay.
  void ClearLog() { calls_.clear(); }

  Script& script() { return *script_; }
  const std::vector<Call>& calls() const { return calls_; }
  // The functions called, in order.
  std::vector<std::string> Functions() const;
  // The calls of one function, in order.
  std::vector<Call> CallsOf(std::string_view function) const;

  // Appends a call; then throws FakeFailure when the script names the function.
  void Record(std::string function, std::vector<std::string> args, std::string result = "");

  // Handle bookkeeping: a new name with `prefix` ("area", "dir", ...), and its release.
  std::string MakeHandleName(const std::string& prefix);
  void Release(const std::string& name);
  std::vector<std::string> HandleFaults() const;
  int LiveHandles() const;

  // Every record handed to _wkAddGroupInfo and _wkUpdateGroupInfo, in order, byte for byte.
  void KeepRecord(const GroupInfo& record) { records_.push_back(record); }
  const std::vector<GroupInfo>& records() const { return records_; }

  // Storage that lives until Reset, for the fake handle objects.
  template <class T>
  T* Keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    kept_.push_back(std::shared_ptr<void>(std::move(object)));
    return raw;
  }

 private:
  Recorder() = default;

  std::unique_ptr<Script> script_ = std::make_unique<Script>();
  std::vector<Call> calls_;
  std::map<std::string, int> counters_;
  std::map<std::string, int> released_;  // handle name -> number of releases
  std::vector<std::string> faults_;
  std::vector<std::shared_ptr<void>> kept_;
  std::vector<GroupInfo> records_;
};

// Arguments as the log shows them.
std::string Arg(const char* text);
std::string Arg(long long number);

}  // namespace zandrik::fakes
