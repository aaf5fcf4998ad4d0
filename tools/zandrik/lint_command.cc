// zandrik lint [FILE]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue_lint.h"
#include "catalogue_location.h"
#include "cli_error.h"
#include "command.h"

namespace zandrik::cli {

namespace {

struct LintOptions {
  std::string file = CatalogueFile(".");
};

int RunLint(const LintOptions& options) {
  std::vector<LintFinding> findings = LintCatalogue(options.file);
  for (const LintFinding& finding : findings) {
    std::printf("%s:%d: %s: %s\n", options.file.c_str(), finding.line, finding.kind.c_str(),
                finding.message.c_str());
  }
  if (findings.empty()) {
    std::printf("%s: registration reads every entry as written\n", options.file.c_str());
    return kExitDone;
  }
  std::printf("%zu finding%s\n", findings.size(), findings.size() == 1 ? "" : "s");
  return kExitRefused;
}

}  // namespace

void AddLintCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<LintOptions>();
  CLI::App* command = app.add_subcommand(
      "lint", "Read a catalogue as registration does; report what it would skip, cut or merge");
  command->add_option("FILE", options->file, "the catalogue")->capture_default_str();
  command->footer(
      "Each finding is FILE:LINE: KIND: what, KIND being skip (not registered, or passed over),\n"
      "cut (a name over 64 bytes, a key over 40), merge (two items that become one row or one\n"
      "node) or strange (a function number that wraps past 32 bits or is 0 or less, an ID that\n"
      "is not a plain number). Exit status 0 clean, 1 with findings, 3 when the file cannot be\n"
      "read or parsed.");
  command->callback([&chosen, options] { chosen = [options] { return RunLint(*options); }; });
}

}  // namespace zandrik::cli
