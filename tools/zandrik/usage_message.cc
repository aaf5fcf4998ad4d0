#include "usage_message.h"

#include <algorithm>
#include <cctype>

#include "terminal_text.h"

namespace zandrik::cli {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

std::vector<std::string> LongOptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options())
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  return names;
}

// Where a parse went wrong: the command that was being read, and the first word that no
// command, argument or option of it takes.
struct Stray {
  const CLI::App* command = nullptr;  // null before a command was named
  std::string word;                   // empty when every word was taken
};

const CLI::Option* FindOption(const CLI::App& app, std::string_view name) {
  for (const CLI::Option* option : app.get_options())
    if (option->check_name(std::string(name))) return option;
  return nullptr;
}

Stray FindStray(const CLI::App& app, int argc, char** argv) {
  Stray stray;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() > 1 && arg.front() == '-') {
      std::string_view name = arg.substr(0, arg.find('='));
      const CLI::Option* option =
          stray.command != nullptr ? FindOption(*stray.command, name) : nullptr;
      if (option == nullptr) option = FindOption(app, name);  // the global ones fall through
      if (option == nullptr) {
        stray.word = std::string(arg);
        return stray;
      }
      // An option's value is the next word, unless it came after '='.
      if (option->get_type_size() != 0 && name.size() == arg.size()) ++i;
      continue;
    }
    if (stray.command == nullptr) {
      const std::vector<const CLI::App*> subs =
          app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == arg; });
      if (subs.empty()) {
        stray.word = std::string(arg);
        return stray;
      }
      stray.command = subs.front();
    }
  }
  return stray;
}

std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  std::string nearest = Nearest(word, candidates);
  return nearest.empty() ? std::string() : " (did you mean '" + nearest + "'?)";
}

}  // namespace

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    std::size_t distance = EditDistance(word, candidate);
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // A typo changes a letter or two of a word; a longer word may take one more.
  std::size_t allowed = std::max<std::size_t>(2, candidates.empty() ? 0 : best.size() / 4);
  return !best.empty() && bestDistance <= allowed ? best : std::string();
}

std::string UsageMessage(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  Stray stray = FindStray(app, argc, argv);
  const std::string help = stray.command != nullptr
                               ? "zandrik " + stray.command->get_name() + " --help"
                               : std::string("zandrik --help");
  if (stray.command == nullptr && !stray.word.empty() && stray.word.front() != '-') {
    return "unknown command '" + Printable(stray.word) + "'" +
           DidYouMean(stray.word, CommandNames(app)) + ": run 'zandrik --help' for the commands";
  }
  if (!stray.word.empty() && stray.word.front() == '-') {
    // The command's own options first: of two as near, the command's is meant.
    std::vector<std::string> options;
    if (stray.command != nullptr) options = LongOptionNames(*stray.command);
    std::vector<std::string> global = LongOptionNames(app);
    options.insert(options.end(), global.begin(), global.end());
    std::string shown = Printable(stray.word.substr(0, stray.word.find('=')));
    return "unknown option '" + shown + "'" + DidYouMean(shown, options) + ": run '" + help +
           "' for its options";
  }
  return Printable(error.what()) + ": run '" + help + "' for its usage";
}

}  // namespace zandrik::cli
