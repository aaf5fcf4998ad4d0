// The one line that bad usage gets: what is wrong, as CLI11 says it, and where to read the
// usage; an unknown command or option comes with the nearest one ("did you mean 'check'?").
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

}  // namespace zandrik::cli
