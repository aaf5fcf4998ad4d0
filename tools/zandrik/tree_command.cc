// zandrik tree [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "function_tree.h"
#include "json_output.h"

namespace zandrik::cli {

namespace {

struct TreeOptions {
  bool json = false;
};

std::string NodeLine(const GroupInfo& group) {
  std::string key = KeyOf(group);
  std::string line = NameOf(group);
  if (group.level != 1 || !key.empty()) line += "  key " + (key.empty() ? "(empty)" : key);
  return line + "  code " + CodeOf(group);
}

void DrawChildren(const FunctionNode& node, const std::string& indent, std::string& out) {
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    bool last = i + 1 == node.children.size();
    out += indent + (last ? "└── " : "├── ") + NodeLine(node.children[i].group) + "\n";
    DrawChildren(node.children[i], indent + (last ? "    " : "│   "), out);
  }
}

nlohmann::json AsJson(const FunctionNode& node) {
  nlohmann::json children = nlohmann::json::array();
  for (const FunctionNode& child : node.children) children.push_back(AsJson(child));
  return {{"name", NameOf(node.group)},
          {"key", KeyOf(node.group)},
          {"code", CodeOf(node.group)},
          {"level", node.group.level},
          {"children", std::move(children)}};
}

int RunTree(const TreeOptions& options) {
  Directory directory = RequireLibraryDirectory();
  std::optional<FunctionNode> tree = ReadFunctionTree(directory.get());
  if (options.json) {
    PrintJson(tree ? AsJson(*tree) : nlohmann::json(nullptr));
    return kExitDone;
  }
  std::string out;
  if (tree) {
    out = NodeLine(tree->group) + "\n";
    DrawChildren(*tree, "", out);
  } else {
    out = "no function tree yet: run 'zandrik register' to register a catalogue\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return kExitDone;
}

}  // namespace

void AddTreeCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<TreeOptions>();
  CLI::App* command = app.add_subcommand(
      "tree", "Show the function tree: the root 系统功能, classes, plug-ins and menu entries");
  command->add_flag("--json", options->json,
                    "print JSON (UTF-8): each node with name, key, code, level and children; "
                    "null when there is no tree");
  command->footer(
      "Each node shows its name, its key (what 'zandrik grant' takes: a menu entry's key is\n"
      "its function number) and its code. Exit status 3 when the setup does not work.");
  command->callback([&chosen, options] { chosen = [options] { return RunTree(*options); }; });
}

}  // namespace zandrik::cli
