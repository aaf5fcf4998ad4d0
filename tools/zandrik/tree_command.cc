// zandrik tree [--json]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_error.h"
#include "command.h"
#include "directory_access.h"
#include "json_output.h"
#include "node_text.h"
#include "stored_tree.h"

namespace zandrik::cli {

namespace {

struct TreeOptions {
  bool json = false;
};

void DrawChildren(const FunctionNode& node, const FunctionNames& functions,
                  const std::string& indent, std::string& out) {
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    bool last = i + 1 == node.children.size();
    out += indent + (last ? "└── " : "├── ") + NodeLine(node.children[i].group, functions) + "\n";
    DrawChildren(node.children[i], functions, indent + (last ? "    " : "│   "), out);
  }
}

nlohmann::json AsJson(const FunctionNode& node, const FunctionNames& functions) {
  nlohmann::json children = nlohmann::json::array();
  for (const FunctionNode& child : node.children) children.push_back(AsJson(child, functions));
  nlohmann::json json = NodeJson(node.group, functions);
  json["children"] = std::move(children);
  return json;
}

int RunTree(const TreeOptions& options) {
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  std::optional<FunctionNode> tree = ReadFunctionTree(directory.get());
  const FunctionNames functions = tree ? ReadFunctionNames(dsn) : FunctionNames();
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

}  // namespace

void AddTreeCommand(CLI::App& app, CommandAction& chosen) {
  auto options = std::make_shared<TreeOptions>();
  CLI::App& command = AddCommand(
      app, chosen,
      {"tree", "Show the function tree: the root 系统功能, classes, plug-ins and menu entries",
       "Each node shows its name, on a menu node the PLUGIN MENU that 'zandrik check' and\n"
       "'zandrik grant' take, its key (what 'zandrik grant' takes too: a menu entry's key is\n"
       "its function number) and its code. Exit status 3 when the setup does not work."},
      options, RunTree);
  AddJsonFlag(
      command, options->json,
      "each node with name, key, code, level, functions ([{plugin, menu, menu_text}] on a menu "
      "node) and children; null when there is no tree");
}

}  // namespace zandrik::cli
