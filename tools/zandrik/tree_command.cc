// zandrik tree [PLUGIN] [--find PART] [--json]
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "json_output.h"
#include "model/function_tree.h"
#include "model/group_fields.h"
#include "node_text.h"
#include "stored_tree.h"
#include "terminal_text.h"
#include "tree_search.h"

namespace zandrik::cli {

namespace {

// An empty plugin or find means not given, so --find "" shows the plain tree.
struct TreeOptions {
  std::string plugin;
  std::string find;
  bool json = false;
};

// Each level adds four columns to indent: a bar while siblings still follow, blanks below the last
// one. For A (with child x) followed by B, the lines are "├── A", "│   └── x" and "└── B".
void DrawChildren(const FunctionNode& node, const FunctionNames& functions,
                  const std::string& indent, std::string& out) {
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    bool last = i + 1 == node.children.size();
    out += indent + (last ? "└── " : "├── ") + NodeLine(node.children[i].group, functions) + "\n";
    DrawChildren(node.children[i], functions, indent + (last ? "    " : "│   "), out);
  }
}

nlohmann::json AsJson(const FunctionNode& node, const FunctionNames& functions) {
  // Starts as an array because a default json value is null; a leaf then shows [] for its
  // children.
  nlohmann::json children = nlohmann::json::array();
  for (const FunctionNode& child : node.children) children.push_back(AsJson(child, functions));
  nlohmann::json json = NodeJson(node.group, functions);
  json["children"] = std::move(children);
  return json;
}

// Works byte by byte, so the length stays the same. The cast to unsigned char is needed because
// tolower is undefined for negative values, which the bytes of a UTF-8 name can be where char is
// signed.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool SameAsciiCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// A plug-in node that PLUGIN names: as 'zandrik check' takes it (the plug-in of its entries'
// functions, in any ASCII case), or the node's own name or key.
bool IsPluginNamed(const FunctionNode& node, const FunctionNames& functions,
                   const std::string& plugin) {
  if (node.group.level != kPluginLevel) return false;
  // The name matches in any ASCII case, but the key must match exactly.
  if (SameAsciiCase(NameOf(node.group), plugin) || KeyOf(node.group) == plugin) return true;
  for (const FunctionNode& child : node.children) {
    for (const FunctionName& function : FunctionsOf(child.group, functions))
      if (SameAsciiCase(function.plugin, plugin)) return true;
  }
  return false;
}

// The tree cut down to the plug-in nodes that PLUGIN names, each whole, and the nodes above
// them; false when none is below `node`.
bool KeepPlugin(FunctionNode& node, const FunctionNames& functions, const std::string& plugin) {
  // Tested before any cutting, since the test reads the node's children and a named node keeps
  // them all.
  if (IsPluginNamed(node, functions, plugin)) return true;
  std::vector<FunctionNode> kept;
  for (FunctionNode& child : node.children)
    if (KeepPlugin(child, functions, plugin)) kept.push_back(std::move(child));
  // Replaces the children even when none was kept, so after a false result the tree is no longer
  // whole and must not be shown.
  node.children = std::move(kept);
  return !node.children.empty();
}

int PrintFound(const FunctionNode& tree, const FunctionNames& functions,
               const TreeOptions& options) {
  const std::vector<TreeHit> found = FindInTree(tree, functions, options.find);
  if (options.json) {
    PrintJson(FoundJson(options.find, found, functions));
    return kExitDone;
  }
  std::string out;
  for (const TreeHit& match : found) {
    for (const GroupInfo* above : match.path) out += NameOf(*above) + " / ";
    out += NodeLine(*match.node, functions) + "\n";
  }
  // A search without hits still ends with kExitDone, unlike a PLUGIN that is not in the tree,
  // which is refused.
  if (found.empty()) {
    out = "no node's name, key, plug-in or PLUGIN MENU holds '" + Printable(options.find) + "'\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitDone;
}

// PLUGIN cuts the tree first, then --find searches what is left, so both together list only hits
// in that plug-in's subtree and the nodes above it. --json changes the form of either result.
int RunTree(const TreeOptions& options) {
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn, SetupDepth::kReading);
  std::optional<FunctionNode> tree = ReadFunctionTree(directory.get());
  // dsn was filled in by RequireLibraryDirectory above. The names are read only when there is a
  // tree to label.
  const FunctionNames functions = tree ? ReadFunctionNames(dsn) : FunctionNames();
  // Stands after both reads and before their results are used, so that neither a refusal nor any
  // output rests on them unchecked.
  RequireSoundReads();
  // Cuts the tree in place. Without a tree, PLUGIN is not refused: the command falls through to
  // null or the "no function tree yet" line and ends with kExitDone.
  if (tree && !options.plugin.empty() && !KeepPlugin(*tree, functions, options.plugin)) {
    throw CliError(kExitRefused, "no plug-in '" + Printable(options.plugin) + "' in the " +
                                     "function tree: run 'zandrik tree' for the plug-ins, or " +
                                     "'zandrik tree --find PART' to look for one");
  }
  if (tree && !options.find.empty()) return PrintFound(*tree, functions, options);
  if (options.json) {
    PrintJson(tree ? AsJson(*tree, functions) : nlohmann::json(nullptr));
    return kExitDone;
  }
  std::string out;
  if (tree) {
    out = NodeLine(tree->group, functions) + "\n";
    DrawChildren(*tree, functions, "", out);
  } else {
    out = "no function tree yet: run 'zandrik register' to register a catalogue\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitDone;
}

// Walks depth first, parents before children, so hits come in tree order. The node joins path only
// after its own test, which leaves just its ancestors in its hit; the pop at the end restores path
// for the next sibling.
void Find(const FunctionNode& node, const FunctionNames& functions, const std::string& text,
          std::vector<const GroupInfo*>& path, std::vector<TreeHit>& out) {
  if (HoldsPart(FoundBy(node, functions), text)) out.push_back({path, &node.group});
  path.push_back(&node.group);
  for (const FunctionNode& child : node.children) Find(child, functions, text, path, out);
  path.pop_back();
}

}  // namespace

// Collects the lower-case texts a search looks through. Plug-in and menu are also joined by a
// blank, so a part that spans both is found: "foo ba" hits plug-in Foo with menu Bar.
std::vector<std::string> FoundBy(const FunctionNode& node, const FunctionNames& functions) {
  std::vector<std::string> texts{Lower(NameOf(node.group)), Lower(KeyOf(node.group))};
  for (const FunctionName& function : FunctionsOf(node.group, functions)) {
    texts.push_back(Lower(function.plugin));
    texts.push_back(Lower(function.plugin + " " + function.menu));
  }
  // A plug-in node's plug-in names are those of its entries.
  if (node.group.level == kPluginLevel) {
    for (const FunctionNode& child : node.children)
      for (const FunctionName& function : FunctionsOf(child.group, functions))
        texts.push_back(Lower(function.plugin));
  }
  return texts;
}

std::string FindPart(const std::string& part) { return Lower(part); }

// Compares bytes as they are, so part must already be lower case, as FindPart makes it, to match
// the texts of FoundBy. An empty part is found in any text.
bool HoldsPart(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

// Lowers part itself, so it may come in any case. The hits point into tree, which must outlive
// them and stay unchanged while they are used.
std::vector<TreeHit> FindInTree(const FunctionNode& tree, const FunctionNames& functions,
                                const std::string& part) {
  std::vector<TreeHit> found;
  std::vector<const GroupInfo*> path;
  Find(tree, functions, Lower(part), path, found);
  return found;
}

// Echoes part as it was given, not lowered. With no hits, "hits" is an empty array.
nlohmann::json FoundJson(const std::string& part, const std::vector<TreeHit>& found,
                         const FunctionNames& functions) {
  nlohmann::json hits = nlohmann::json::array();
  for (const TreeHit& match : found) {
    nlohmann::json names = nlohmann::json::array();
    for (const GroupInfo* above : match.path) names.push_back(NameOf(*above));
    hits.push_back({{"ancestors", std::move(names)}, {"group", NodeJson(*match.node, functions)}});
  }
  return {{"find", part}, {"hits", std::move(hits)}};
}

void AddTreeCommand(CLI::App& app, CommandAction& chosen) {
  // Shared rather than local: CLI11 keeps references to the fields bound below and fills them when
  // it parses, after this function has returned.
  auto options = std::make_shared<TreeOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"tree", "Show the function tree: the root 系统功能, classes, plug-ins and menu entries",
       "Each node shows its name, on a menu node the PLUGIN MENU that 'zandrik check' and\n"
       "'zandrik grant' take, its key (what 'zandrik grant' takes too: a menu entry's key is\n"
       "its function number) and its code. PLUGIN shows one plug-in's subtree and the nodes\n"
       "above it; --find PART lists each node whose name, key, plug-in or PLUGIN MENU holds\n"
       "PART (ASCII letters in any case), after its path from the root. Exit status 1 for a\n"
       "PLUGIN that the tree does not hold, 3 when the setup does not work."},
      options, RunTree);
  command.add_option("PLUGIN", options->plugin,
                     "only this plug-in: its name as 'zandrik check' takes it, or its node's "
                     "name or key");
  command.add_option("--find", options->find,
                     "list the nodes whose name, key, plug-in or PLUGIN MENU holds PART");
  AddJsonFlag(command, options->json,
              "each node with name, key, code, level, functions ([{plugin, menu, menu_text}] on "
              "a menu node) and children; null when there is no tree; with --find {find, hits: "
              "[{ancestors: [NAME], group}]}");
}

}  // namespace zandrik::cli
