// The --json shapes of every command that has one: a field of a given name has one JSON type
// wherever it stands (null aside, which stands for "not known"), so that a script reads "menu"
// or "data_source" the same way from each command.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cli_fixture.h"

namespace zandrik::testing {
namespace {

class JsonShapeTest : public CliTest {};

// Each field name of `value`, at any depth, with the JSON types it was seen with and where.
using FieldTypes = std::map<std::string, std::map<std::string, std::string>>;

void Collect(const nlohmann::json& value, const std::string& where, FieldTypes& types) {
  if (value.is_array()) {
    for (const nlohmann::json& item : value) Collect(item, where, types);
    return;
  }
  if (!value.is_object()) return;
  for (const auto& [name, field] : value.items()) {
    if (!field.is_null()) {
      // Integers and other numbers are one type for a script.
      std::string type = field.is_number() ? "number" : field.type_name();
      types[name].try_emplace(type, where);
    }
    Collect(field, where, types);
  }
}

// A menu ID of 07 is registered (lint calls it strange) beside 7: both have the function number
// 1200007, so their node names both.
constexpr char kCatalogue[] =
    "<?xml version='1.0' encoding='GBK'?><root><FunClass name='c' demo='cls'>"
    "<P name='REPORT' demo='d' ID='12'><M name='m' ID='7'/><M name='z' ID='07'/></P>"
    "</FunClass></root>";

TEST_F(JsonShapeTest, EachFieldHasOneTypeInEveryCommand) {
  ASSERT_EQ(Setup().status, 0);
  const std::string app = WriteCatalogue(kCatalogue);
  ASSERT_EQ(Zandrik({"register", "--app-dir", app}).status, 0);
  ASSERT_EQ(Zandrik({"grant", "7", "1200007"}).status, 0);

  const std::vector<std::vector<std::string>> commands = {
      {"check", "7", "REPORT", "7", "--json"},
      {"explain", "7", "REPORT", "7", "--json"},
      {"explain", "8", "REPORT", "7", "--json"},
      {"groups", "7", "--json"},
      {"tree", "--json"},
      {"register", "--app-dir", app, "--dry-run", "--json"},
      {"lint", "--app-dir", app, "--json"},
      {"doctor", "--json"},
      {"backup", "--json", dir().File("saved.db")},
      {"restore", "--dry-run", "--json", dir().File("saved.db")},
      {"log", "--json"},
      {"export", dir().File("memberships.jsonl")},
      {"import", "--dry-run", "--json", dir().File("memberships.jsonl")},
      {"prune", "--app-dir", app, "--json"},
      {"setup", "--sqlite", dir().File("two.db"), "--dsn", "two", "--json"},
      {"use", "perm", "--json"},
      {"grant", "7", "1200007", "--json"},
      {"grant", "8", "REPORT", "--dry-run", "--json"},
      {"revoke", "8", "--class", "c", "--dry-run", "--json"},
      {"grant", "--file", dir().File("changes.txt"), "--dry-run", "--json"},
      {"members", "REPORT", "7", "--json"},
      {"users", "--json"},
      {"copy-user", "7", "9", "--exact", "--dry-run", "--json"},
      {"tree", "REPORT", "--json"},
      {"tree", "--find", "m", "--json"}};
  dir().Write("changes.txt", "9 REPORT 7\n");
  FieldTypes types;
  for (const std::vector<std::string>& args : commands) {
    RunResult result = Zandrik(args);
    ASSERT_LE(result.status, 1) << args[0] << result.err;
    if (args[0] == "export") {  // JSON lines, in the file
      for (const std::string& line : Lines(ReadFile(args[1])))
        Collect(nlohmann::json::parse(line), "export", types);
      continue;
    }
    Collect(nlohmann::json::parse(result.out), args[0], types);
  }
  RunResult lines = Zandrik({"check", "7", "--stdin", "--json"}, "REPORT 7\nREPORT 07\n");
  for (const std::string& line : Lines(lines.out))
    Collect(nlohmann::json::parse(line), "check --stdin", types);

  EXPECT_EQ(types["menu"], (std::map<std::string, std::string>{{"number", "check"}}));
  EXPECT_EQ(types["data_source"].count("string"), 1u);
  for (const auto& [name, seen] : types) {
    // A data source's kind is its number; a lint finding's and a database fault's kind is a
    // word (skip, cut, ...; not a database, ...): the README's table tells the two apart.
    if (name == "kind") continue;
    if (seen.size() == 1) continue;
    std::string all;
    for (const auto& [type, where] : seen) all += " " + type + " (" + where + ")";
    ADD_FAILURE() << "field \"" << name << "\" is" << all;
  }

  // The node of 1200007 names both entries; the one whose MENUID no check can name has no
  // number, and its text as stored.
  nlohmann::json groups = nlohmann::json::parse(Zandrik({"groups", "7", "--json"}).out);
  EXPECT_EQ(groups["groups"][0]["functions"],
            (nlohmann::json{{{"plugin", "REPORT"}, {"menu", 7}, {"menu_text", "7"}},
                            {{"plugin", "REPORT"}, {"menu", nullptr}, {"menu_text", "07"}}}));
}

}  // namespace
}  // namespace zandrik::testing
