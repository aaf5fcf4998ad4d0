/*
 * Turns a text of membership changes into entries of a MembershipBatch, line by line.
 * AddChangeLines splits a line with Words, resolves its user and node, and adds the pair; the
 * first bad line ends the loop by an exception, with the earlier lines already in the batch. The
 * words are views into the caller's text, not copies.
 */
#include "change_file.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli_error.h"
#include "membership.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

// A run of blanks and tabs is one gap, so no word is empty and a blank line gives an empty vector.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0;;) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    std::size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

}  // namespace

void AddChangeLines(CGroupUserObj* directory, const std::string& dsn, const std::string& text,
                    bool grant, MembershipBatch* batch) {
  // The node of each KEY or PLUGIN MENU met, by its words joined with a blank.
  std::unordered_map<std::string, std::size_t> nodes;
  std::string_view rest = text;
  // Skipped lines are counted too, so that the number in a message is the line's place in the
  // file.
  for (long number = 1; !rest.empty(); ++number) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0].starts_with('#')) continue;
    const std::string at = "line " + std::to_string(number) + ": ";
    if (words.size() < 2 || words.size() > 3) {
      throw UsageError(at + "'" + Printable(line) + "' is not USER PLUGIN MENU or USER KEY, " +
                       "nothing changed: fix the line, or begin it with '#' to skip it");
    }
    try {
      AFX_LONG user = ParseUserId(words[0]);
      std::string function(words[1]);
      if (words.size() == 3) function.append(" ").append(words[2]);
      // The joined words are the key: "P M" typed with two blanks or a tab finds the same node.
      auto found = nodes.find(function);
      if (found == nodes.end()) {
        std::vector<std::string> typed(words.begin() + 1, words.end());
        found = nodes.emplace(function, batch->AddNode(RequireNode(directory, dsn, typed))).first;
      }
      batch->Add(user, found->second, grant);
    } catch (const CliError& error) {
      // Keeps the exit status of the inner error and puts the line number before its words.
      throw CliError(error.status(), at + error.what());
    }
  }
}

}  // namespace zandrik::cli
