#include "usage_message.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "terminal_text.h"

namespace zandrik::cli {

namespace {

// std::tolower is undefined for negative values other than EOF, and non-ASCII bytes are negative
// where char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the edit distance table is enough: after pass i, row[j] is the distance from the
  // first i bytes of a to the first j of b. Swapped letters cost 2, so "sue" is 2 away from "use".
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before the overwrite, since the next column needs it as its diagonal.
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
  // Without a filter CLI11 returns only the subcommands that were parsed; this one lists every
  // registered one.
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
      // For "--dsn=Main" the name is "--dsn", shorter than the word, which shows below that the
      // value is attached and the next word must not be skipped.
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
    // Only the first plain word is looked up as a command; later ones pass as its arguments. The
    // match is exact, so "Use" is stray, yet Nearest still finds "use" at distance 0.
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

// What an option's value is, as --help and messages name it, instead of CLI11's TEXT.
constexpr std::pair<const char*, const char*> kValueNames[] = {
    {"config-dir", "DIR"},    {"app-dir", "DIR"},
    {"sqlite", "FILE"},       {"postgresql", "CONNINFO"},
    {"login", "NAME"},        {"password-file", "FILE"},
    {"dsn", "NAME"},          {"user", "USER"},
    {"function", "FUNCTION"}, {"since", "TIME"},
    {"trim-before", "TIME"},  {"file", "FILE"},
    {"class", "CLASS"},       {"find", "PART"},
};

void NameValues(CLI::App& app) {
  for (CLI::Option* option : app.get_options()) {
    if (option->get_positional() || option->get_type_size() == 0) continue;
    for (const auto& [name, value] : kValueNames)
      if (option->check_lname(name)) option->type_name(value);
    if (option->get_type_name() == "TEXT") option->type_name("VALUE");
  }
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) NameValues(*sub);
}

class HelpFormatter : public CLI::Formatter {
 public:
  // NODE... for a positional of more than one word, instead of NODE(1x).
  std::string make_option_usage(const CLI::Option* option) const override {
    std::string usage = make_option_name(option, true);
    if (option->get_expected_max() > 1) usage += "...";
    return option->get_required() ? usage : "[" + usage + "]";
  }
  // A positional's name is its placeholder already, and the usage line tells whether it is
  // required.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
  }
};

// The words of CLI11's "The following argument(s) was/were not expected: A B" in the order in
// which they were typed (CLI11 lists them last first).
std::vector<std::string> ExtraWords(const std::string& text, int argc, char** argv) {
  std::vector<std::string> words;
  for (std::size_t i = text.find(": ") + 2; i < text.size();) {
    std::size_t end = std::min(text.find(' ', i), text.size());
    if (end > i) words.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  auto position = [&](const std::string& word) {
    for (int i = argc - 1; i > 0; --i)
      if (word == argv[i]) return i;
    return 0;
  };
  std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
    return position(a) < position(b);
  });
  return words;
}

// What is wrong, in our words: CLI11's texts are translated here, by the class of its error (its
// name is that of the command for some).
std::string WhatIsWrong(const CLI::App& app, const CLI::ParseError& error, const CLI::App* command,
                        int argc, char** argv) {
  const std::string text = error.what();
  const std::string subject = text.substr(0, text.find(':'));
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    std::string shown;
    std::vector<std::string> words = ExtraWords(text, argc, argv);
    for (const std::string& word : words)
      shown += (shown.empty() ? "'" : " '") + Printable(word) + "'";
    return (command != nullptr ? command->get_name() : std::string("zandrik")) + " takes no " +
           (words.size() == 1 ? "argument " : "arguments ") + shown;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const CLI::Option* option = command != nullptr ? FindOption(*command, subject) : nullptr;
    if (option == nullptr) option = FindOption(app, subject);
    if (option != nullptr && option->get_positional()) {
      return subject + " is " + std::to_string(option->get_expected_min()) + " to " +
             std::to_string(option->get_expected_max()) + " words, and more were given";
    }
    if (text.find("At Most") != std::string::npos) return subject + " is given more than once";
    return subject + " needs its value" +
           (option != nullptr ? " (" + option->get_type_name() + ")" : std::string());
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    std::size_t at = text.find(" is required");
    if (at != std::string::npos) return Printable(text.substr(0, at)) + " is missing";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    std::size_t at = text.find(" excludes ");
    if (at != std::string::npos)
      return "give " + text.substr(0, at) + " or " + text.substr(at + 10) + ", not both";
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
    std::size_t at = text.find(" requires ");
    if (at != std::string::npos)
      return text.substr(0, at) + " goes with " + text.substr(at + 10) + " only";
  }
  return Printable(text);
}

}  // namespace

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& candidate : candidates) {
    std::size_t distance = EditDistance(word, candidate);
    // The strict comparison keeps the earlier candidate on a tie.
    if (best.empty() || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  // A typo changes a letter or two of a word; a longer word may take one more.
  std::size_t allowed = std::max<std::size_t>(2, candidates.empty() ? 0 : best.size() / 4);
  // The limit depends on the candidate's length, not the word's: up to 11 characters allow 2
  // edits, 12 allow 3.
  return !best.empty() && bestDistance <= allowed ? best : std::string();
}

std::string UsageMessage(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  Stray stray = FindStray(app, argc, argv);
  const std::string help = stray.command != nullptr
                               ? "zandrik " + stray.command->get_name() + " --help"
                               : std::string("zandrik --help");
  if (stray.command == nullptr && !stray.word.empty() && stray.word.front() != '-')
    return UnknownCommandMessage(app, stray.word);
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
  const CLI::App& shown = stray.command != nullptr ? *stray.command : app;
  return WhatIsWrong(app, error, stray.command, argc, argv) + ": usage: " + CommandUsage(shown) +
         " (run '" + help + "' for more)";
}

std::string UnknownCommandMessage(const CLI::App& app, const std::string& word) {
  return "unknown command '" + Printable(word) + "'" + DidYouMean(word, CommandNames(app)) +
         ": run 'zandrik --help' for the commands";
}

std::string CommandUsage(const CLI::App& command) {
  std::string path = command.get_name();
  for (const CLI::App* parent = command.get_parent(); parent != nullptr;
       parent = parent->get_parent())
    path = parent->get_name() + " " + path;
  std::shared_ptr<CLI::Formatter> formatter =
      std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter());
  if (!formatter) formatter = std::make_shared<HelpFormatter>();
  std::string usage = formatter->make_usage(&command, path);
  usage = usage.substr(usage.find(':') + 2);
  while (!usage.empty() && (usage.back() == '\n' || usage.back() == '\r')) usage.pop_back();
  return usage;
}

void UseHelpFormatter(CLI::App& app) {
  auto formatter = std::make_shared<HelpFormatter>();
  app.formatter(formatter);
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    sub->formatter(formatter);
  NameValues(app);
}

}  // namespace zandrik::cli
