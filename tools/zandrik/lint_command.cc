// zandrik lint [FILE | --app-dir DIR] [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "catalogue_lint.h"
#include "catalogue_location.h"
#include "cli_error.h"
#include "command.h"
#include "json_output.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

// An empty string stands for an argument that was not given; RunLint tells the cases apart by that
// alone.
struct LintOptions {
  std::string file;
  std::string appDir;
  bool json = false;
};

// Picks the catalogue, collects its findings and prints them as JSON or text. The exit status
// depends on the findings and not on the output form, so a script gets the same answer with or
// without --json.
int RunLint(const LintOptions& options) {
  if (!options.file.empty() && !options.appDir.empty())
    throw UsageError("give FILE or --app-dir DIR, not both: --app-dir DIR reads " +
                     CatalogueFile("DIR"));
  // FILE is used as it is, while a directory goes through CatalogueFile, which gives the catalogue
  // inside it. With neither option the directory is ".", the default that the help footer names.
  const std::string path =
      !options.file.empty()
          ? os::PathFromTerminal(options.file, "FILE")
          : CatalogueFile(
                options.appDir.empty() ? "." : os::PathFromTerminal(options.appDir, "--app-dir"));
  std::vector<LintFinding> findings = LintCatalogue(path);
  const std::string file = os::ShownPath(path);
  if (options.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const LintFinding& finding : findings)
      list.push_back(
          {{"line", finding.line}, {"kind", finding.kind}, {"message", finding.message}});
    // An empty list is still printed, as "findings": [], so the shape stays the same when there is
    // nothing to report.
    PrintJson({{"file", file}, {"findings", std::move(list)}});
    return findings.empty() ? kExitDone : kExitRefused;
  }
  for (const LintFinding& finding : findings) {
    std::printf("%s:%d: %s: %s\n", file.c_str(), finding.line, finding.kind.c_str(),
                finding.message.c_str());
  }
  if (findings.empty()) {
    std::printf("%s: registration reads every entry as written\n", file.c_str());
    return kExitDone;
  }
  // The count follows the findings and picks the ending: 1 gives "1 finding", 2 gives "2
  // findings". Zero never gets here, since that case has returned above.
  std::printf("%zu finding%s\n", findings.size(), findings.size() == 1 ? "" : "s");
  return kExitRefused;
}

}  // namespace

void AddLintCommand(CLI::App& app, CommandAction& chosen) {
  // Shared ownership, because the parser writes into these fields and RunLint reads them only
  // after this function has returned.
  auto options = std::make_shared<LintOptions>();
  const std::string footer =
      "Each finding is FILE:LINE: KIND: what, KIND being skip (not registered, or passed over),\n"
      "cut (a name over 64 bytes, a key over 40), merge (two items that become one row or one\n"
      "node) or strange (a function number that wraps past 32 bits or is 0 or less, an ID that\n"
      "is not a plain number). The default file is " +
      CatalogueFile(".") +
      ". Exit status 0 clean,\n"
      "1 with findings, 3 when the file cannot be read or parsed (the parser's line and\n"
      "column are shown).";
  CLI::App& command = AddCommand(
      app, chosen,
      {"lint", "Read a catalogue as registration does; report what it would skip, cut or merge",
       footer},
      options, RunLint);
  command.add_option("FILE", options->file, "the catalogue");
  command.add_option(
      "--app-dir", options->appDir,
      "the application directory, whose " + CatalogueName() + " is read (as register takes it)");
  AddJsonFlag(command, options->json, "{file, findings: [{line, kind, message}]}");
}

}  // namespace zandrik::cli
