// zandrik check USER PLUGIN MENU | zandrik check USER --stdin
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli_error.h"
#include "command.h"
#include "json_output.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "tool_os.h"
#include "user_id.h"
#include "zandrik.h"

namespace zandrik::cli {

namespace {

// The parser fills this while the action holds a share of it. The two Option pointers stay null
// until AddCheckCommand sets them, so GivenWords may be called only after that. It counts
// arguments instead of testing for empty text, so an empty PLUGIN followed by 3 still counts as
// two words.
struct CheckOptions {
  std::string user;
  std::string plugin;
  std::string menu;
  bool fromStdin = false;
  bool json = false;
  CLI::Option* pluginOption = nullptr;
  CLI::Option* menuOption = nullptr;
  // How many of PLUGIN and MENU were given (either may be "").
  std::size_t GivenWords() const { return pluginOption->count() + menuOption->count(); }
};

// Lets unique_ptr hand the cache object back through _FunPvDelete on every way out of
// RunFromStdin, a thrown CliError included.
struct CacheDeleter {
  void operator()(CZandrikObj* obj) const noexcept { _FunPvDelete(obj); }
};

int RunOneShot(AFX_LONG user, const CheckOptions& options) {
  std::string plugin = FromTerminal(options.plugin, "PLUGIN");
  std::int32_t menu = ParseMenuId(options.menu);
  RequireSetup(SetupDepth::kComplete);
  // The menu ID's text as the one-shot check takes it: the canonical text that was typed.
  bool allowed = _ZandrikFunIsExist(user, CString(plugin), CString(options.menu)) != 0;
  if (options.json) {
    PrintJson({{"user", user}, {"plugin", options.plugin}, {"menu", menu}, {"allowed", allowed}});
  } else {
    std::puts(allowed ? "allowed" : "refused");
  }
  return allowed ? kExitDone : kExitRefused;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Splits "PLUGIN MENU" (blanks around and between); false unless there are exactly two.
bool SplitLine(std::string_view line, std::string_view& plugin, std::string_view& menu) {
  // Gives the index of the first non-blank at or after i, or line.size() when only blanks are
  // left.
  auto skip = [&](std::size_t i) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    return i;
  };
  auto word = [&](std::size_t i) {
    while (i < line.size() && !IsSpace(line[i])) ++i;
    return i;
  };
  // For " REPORT  3", of length 10, a=1, b=7, c=9 and d=10, and skip(10) is 10, so the line is
  // accepted. An empty line gives a==b, a single word gives c==d, and a third word stops skip(d)
  // before the end.
  std::size_t a = skip(0), b = word(a), c = skip(b), d = word(c);
  if (a == b || c == d || skip(d) != line.size()) return false;
  plugin = line.substr(a, b - a);
  menu = line.substr(c, d - c);
  return true;
}

// One line's question and answer; `problem` says why a line cannot be checked (answered 0).
struct LineAnswer {
  // A view into the caller's line, so it must be used before that text is erased or changed.
  std::string_view plugin;
  // Empty when the line did not split or MENU is no number; read it only when `problem` is empty.
  std::optional<std::int32_t> menu;
  bool allowed = false;
  std::string problem;
};

LineAnswer AnswerLine(CZandrikObj* cache, std::string_view line) {
  LineAnswer answer;
  std::string_view menu;
  if (!SplitLine(line, answer.plugin, menu)) {
    answer.problem = "expected 'PLUGIN MENU', two words separated by blanks";
    return answer;
  }
  answer.problem = MenuIdProblem(menu);
  if (!answer.problem.empty()) return answer;
  answer.menu = ParseWholeInt32(menu);
  std::string pluginText;
  if (!TryFromTerminal(answer.plugin, pluginText)) {
    answer.problem =
        "PLUGIN '" + Printable(answer.plugin) + "' is not UTF-8 text that code page 936 can hold";
    return answer;
  }
  answer.allowed = _FunPvIsFunExist(cache, CString(pluginText), *answer.menu) != 0;
  return answer;
}

// Answers go out in blocks while questions keep coming, and at once whenever the next read
// would wait: a caller that sends a line and waits for its answer gets it, and a pipe of many
// lines is not slowed by a write for each.
class AnswerStream {
 public:
  void Add(const std::string& text) { pending_ += text; }
  // Before a read of stdin: writes what is pending unless more input waits already and the
  // block is not full.
  void BeforeRead() {
    if (pending_.empty()) return;
    // The size is compared first, so a full block is written without asking whether more input
    // waits.
    if (pending_.size() < kBlock && os::InputWaits()) return;
    Flush();
  }
  void Flush() {
    if (pending_.empty()) return;
    // Cleared so that a failed write which sets no errno is not explained by an older, unrelated
    // error.
    errno = 0;
    if (std::fwrite(pending_.data(), 1, pending_.size(), stdout) != pending_.size() ||
        std::fflush(stdout) != 0) {
      throw SetupError("cannot write the answers to stdout: " +
                       std::string(errno != 0 ? std::strerror(errno) : "the write failed"));
    }
    pending_.clear();
  }

 private:
  // In plain output, where an answer takes two bytes, a block fills after 32768 answers.
  static constexpr std::size_t kBlock = 64 * 1024;

  std::string pending_;
};

// Loads the user's groups once, then reads blocks, cuts them into lines and queues one answer for
// each, in input order. Malformed lines do not stop the run; they only change the exit status at
// the end.
int RunFromStdin(AFX_LONG user, bool json) {
  RequireSetup(SetupDepth::kComplete);
  std::unique_ptr<CZandrikObj, CacheDeleter> cache(_FunPvCreate());
  if (!cache) throw SetupError("the library could not make a permission cache object");
  _FunPvInitObj(cache.get(), user);

  AnswerStream out;
  std::string input;  // read but not yet answered: at most a part of one line
  char buffer[64 * 1024];
  long lineNumber = 0;
  long malformed = 0;
  auto answer = [&](std::string_view line) {
    // Counted before the line is examined, so empty and malformed lines keep their place in the
    // numbering, which starts at 1.
    ++lineNumber;
    // Accepts CRLF input: without this the CR would become part of MENU and the number would not
    // parse.
    if (line.ends_with('\r')) line.remove_suffix(1);
    LineAnswer a = AnswerLine(cache.get(), line);
    if (!a.problem.empty()) ++malformed;
    if (json) {
      nlohmann::json object{{"line", lineNumber}, {"allowed", a.allowed}};
      if (a.problem.empty()) {
        object["plugin"] = std::string(a.plugin);
        object["menu"] = *a.menu;
      } else {
        object["error"] = a.problem;
      }
      out.Add(JsonLine(object));
      return;
    }
    if (!a.problem.empty()) {
      // Earlier answers are written before the message, so that stdout and stderr stay in step
      // when both go to one terminal.
      out.Flush();
      PrintMessage("line " + std::to_string(lineNumber) + ": " + a.problem + "; answered 0");
    }
    out.Add(a.allowed ? "1\n" : "0\n");
  };
  for (;;) {
    // Must come before the read, which may block: a caller waiting for its answer would otherwise
    // send nothing more, and both sides would wait.
    out.BeforeRead();
    std::string error;
    long n = os::ReadInput(buffer, sizeof buffer, error);
    if (n < 0) throw SetupError("cannot read the questions from stdin: " + error);
    if (n == 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // A block may end inside a line. After "A 1\nB" the line "A 1" is answered and start is 4; "B"
    // stays until a later read brings the rest.
    for (std::size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1)
      answer(std::string_view(input).substr(start, end - start));
    // Erased once for each block, not for each line, and only after the views into `input` are
    // finished with.
    input.erase(0, start);
  }
  if (!input.empty()) answer(input);  // a last line without its line end
  out.Flush();
  return malformed == 0 ? kExitDone : kExitUsage;
}

// USER is parsed before the argument count is judged, so a bad user id is reported first in both
// modes.
int RunCheck(const CheckOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  if (options.fromStdin) {
    if (options.GivenWords() > 0) {
      throw UsageError(
          "check --stdin reads PLUGIN MENU from its input: give only USER, e.g. "
          "'zandrik check 7 --stdin < checks.txt'");
    }
    return RunFromStdin(user, options.json);
  }
  // One word is refused as well as none, since PLUGIN without MENU asks nothing.
  if (options.GivenWords() != 2) {
    throw UsageError(
        "check needs PLUGIN and MENU after USER, or --stdin: e.g. 'zandrik check "
        "7 REPORT 3'");
  }
  return RunOneShot(user, options);
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"check", "May a user use a plug-in's menu entry? Prints allowed or refused",
       "One check (_ZandrikFunIsExist): exit status 0 allowed, 1 refused. With --stdin the\n"
       "user's groups are loaded once (_FunPvCreate, _FunPvInitObj) and each line is one\n"
       "_FunPvIsFunExist; each answer is written as soon as no further\n"
       "line waits, so a program may send a line and wait for its answer. A malformed line is\n"
       "answered 0 and reported on stderr with its number (with --json: in its object), and\n"
       "the exit status is then 2 (else 0). Exit status 2 for a bad user id or menu ID, 3 when\n"
       "the setup does not work."},
      options, RunCheck);
  AddUserArgument(command, options->user);
  options->pluginOption = command.add_option("PLUGIN", options->plugin,
                                             "the plug-in's name (ASCII case does not matter)");
  options->menuOption = command.add_option(
      "MENU", options->menu,
      "the menu entry's ID: 0 to 2147483647, without sign, blanks or leading zeros");
  command.add_flag("--stdin", options->fromStdin,
                   "read 'PLUGIN MENU' lines from stdin and print 1 or 0 for each, through one "
                   "permission cache object for USER");
  AddJsonFlag(command, options->json,
              "{user, plugin, menu, allowed}; with --stdin one object a line: {line, allowed, "
              "plugin, menu} or {line, allowed: false, error}");
}

}  // namespace zandrik::cli
