// zandrik check USER PLUGIN MENU | zandrik check USER --stdin
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli_error.h"
#include "command.h"
#include "setup_check.h"
#include "terminal_text.h"
#include "user_id.h"
#include "zandrik.h"

namespace zandrik::cli {

namespace {

struct CheckOptions {
  std::string user;
  std::string plugin;
  std::string menu;
  bool fromStdin = false;
  std::size_t givenWords = 0;  // how many of PLUGIN and MENU were given (either may be "")
};

struct CacheDeleter {
  void operator()(CZandrikObj* obj) const noexcept { _FunPvDelete(obj); }
};

int RunOneShot(AFX_LONG user, const CheckOptions& options) {
  std::string plugin = FromTerminal(options.plugin, "PLUGIN");
  std::string menu = FromTerminal(options.menu, "MENU");
  RequireSetup(SetupDepth::kComplete);
  int answer = _ZandrikFunIsExist(user, CString(plugin), CString(menu));
  std::puts(answer ? "allowed" : "refused");
  return answer ? kExitDone : kExitRefused;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Splits "PLUGIN MENU" (blanks around and between); false unless there are exactly two.
bool SplitLine(std::string_view line, std::string_view& plugin, std::string_view& menu) {
  auto skip = [&](std::size_t i) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    return i;
  };
  auto word = [&](std::size_t i) {
    while (i < line.size() && !IsSpace(line[i])) ++i;
    return i;
  };
  std::size_t a = skip(0), b = word(a), c = skip(b), d = word(c);
  if (a == b || c == d || skip(d) != line.size()) return false;
  plugin = line.substr(a, b - a);
  menu = line.substr(c, d - c);
  return true;
}

// The answer for one line, or a message saying why the line cannot be checked.
int AnswerLine(CZandrikObj* cache, std::string_view line, std::string& problem) {
  std::string_view plugin, menu;
  if (!SplitLine(line, plugin, menu)) {
    problem = "expected 'PLUGIN MENU', two words separated by blanks";
    return 0;
  }
  std::optional<std::int32_t> menuId = ParseWholeInt32(menu);
  if (!menuId) {
    problem = "MENU '" + Printable(menu) + "' is not a whole 32-bit number";
    return 0;
  }
  std::string pluginText;
  if (!TryFromTerminal(plugin, pluginText)) {
    problem = "PLUGIN '" + Printable(plugin) + "' is not UTF-8 text that code page 936 can hold";
    return 0;
  }
  return _FunPvIsFunExist(cache, CString(pluginText), *menuId);
}

int RunFromStdin(AFX_LONG user) {
  RequireSetup(SetupDepth::kComplete);
  std::unique_ptr<CZandrikObj, CacheDeleter> cache(_FunPvCreate());
  if (!cache) throw SetupError("the library could not make a permission cache object");
  _FunPvInitObj(cache.get(), user);

  // Answers are written in large blocks, unless someone is watching them line by line.
  const bool interactive = ::isatty(STDOUT_FILENO) != 0;
  constexpr std::size_t kBlock = 64 * 1024;
  std::string out;
  out.reserve(kBlock + 16);
  char* buffer = nullptr;
  std::size_t capacity = 0;
  long lineNumber = 0;
  long malformed = 0;
  for (ssize_t n; (n = ::getline(&buffer, &capacity, stdin)) >= 0;) {
    ++lineNumber;
    std::string_view line(buffer, static_cast<std::size_t>(n));
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string problem;
    int answer = AnswerLine(cache.get(), line, problem);
    if (!problem.empty()) {
      ++malformed;
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
      std::fflush(stdout);
      PrintMessage("line " + std::to_string(lineNumber) + ": " + problem + "; answered 0");
    }
    out += answer ? "1\n" : "0\n";
    if (interactive || out.size() >= kBlock) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
      if (interactive) std::fflush(stdout);
    }
  }
  std::free(buffer);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return malformed == 0 ? kExitDone : kExitUsage;
}

int RunCheck(const CheckOptions& options) {
  AFX_LONG user = ParseUserId(options.user);
  if (options.fromStdin) {
    if (options.givenWords > 0) {
      throw UsageError(
          "check --stdin reads PLUGIN MENU from its input: give only USER, e.g. "
          "'zandrik check 7 --stdin < checks.txt'");
    }
    return RunFromStdin(user);
  }
  if (options.givenWords != 2) {
    throw UsageError(
        "check needs PLUGIN and MENU after USER, or --stdin: e.g. 'zandrik check "
        "7 REPORT 3'");
  }
  return RunOneShot(user, options);
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check", "May a user use a plug-in's menu entry? Prints allowed or refused");
  command->add_option("USER", options->user, "the user's id, a number from 1 to 2147483647")
      ->required();
  CLI::Option* plugin = command->add_option("PLUGIN", options->plugin,
                                            "the plug-in's name (ASCII case does not matter)");
  CLI::Option* menu =
      command->add_option("MENU", options->menu, "the menu entry's ID, as the catalogue writes it");
  command->add_flag("--stdin", options->fromStdin,
                    "read 'PLUGIN MENU' lines from stdin and print 1 or 0 for each, through one "
                    "permission cache object for USER");
  command->footer(
      "One check (_ZandrikFunIsExist): exit status 0 allowed, 1 refused. With --stdin the\n"
      "user's groups are loaded once (_FunPvCreate, _FunPvInitObj) and each line is one\n"
      "_FunPvIsFunExist, MENU a whole number; a malformed line is reported on stderr with its\n"
      "number and answered 0, and the exit status is then 2 (else 0). Exit status 2 for a bad\n"
      "user id, 3 when the setup does not work.");
  command->callback([&chosen, options, plugin, menu] {
    options->givenWords = plugin->count() + menu->count();
    chosen = [options] { return RunCheck(*options); };
  });
}

}  // namespace zandrik::cli
