// The one line that bad usage gets: what is wrong, in the tool's own words (CLI11's texts are
// translated here and nowhere else), the usage of the command and where to read more; an
// unknown command or option comes with the nearest one ("did you mean 'check'?"). Also the
// formatter of every --help, so that the usage lines there and in messages are the same.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zandrik::cli {

// The candidate nearest to `word` by edit distance, when it is near enough to be a typo of it
// (ASCII case counts as no difference); empty otherwise.
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);

// The message for a failed parse of `argv` by `app` (without the "zandrik: " prefix).
std::string UsageMessage(CLI::App& app, const CLI::ParseError& error, int argc, char** argv);

// "unknown command 'chek' (did you mean 'check'?): ...", for a word that names no command of
// `app`.
std::string UnknownCommandMessage(const CLI::App& app, const std::string& word);

// "zandrik check [OPTIONS] USER [PLUGIN] [MENU]": the usage of `command` (the app itself for
// the tool's), as its --help begins.
std::string CommandUsage(const CLI::App& command);

// The formatter that `app` and its commands print their --help with: a positional that takes
// one word or more reads NAME..., and a positional's entry names no type ("USER", not
// "USER TEXT REQUIRED").
void UseHelpFormatter(CLI::App& app);

}  // namespace zandrik::cli
