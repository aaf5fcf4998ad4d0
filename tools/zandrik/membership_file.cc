#include "membership_file.h"

#include <nlohmann/json.hpp>

#include "cli_error.h"
#include "json_output.h"
#include "qirra/os.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

namespace {

constexpr std::int64_t kLargestUser = 2147483647;

[[noreturn]] void BadLine(const std::string& shown, std::size_t line, const std::string& why) {
  throw UsageError(shown + " line " + std::to_string(line) + ": " + why +
                   "; nothing was imported: each line must be an object such as "
                   "{\"user\":7,\"key\":\"1300001\"}, as 'zandrik export' writes them");
}

}  // namespace

std::string MembershipLineStart(const std::string& key, const std::optional<std::string>& function,
                                const std::string& name) {
  // The whole object with a user of 0, cut before that number.
  nlohmann::json line{{"user", 0},
                      {"key", key},
                      {"function", function ? nlohmann::json(*function) : nlohmann::json(nullptr)},
                      {"name", name}};
  std::string text = JsonLine(line);
  return text.substr(0, text.rfind(":0}") + 1);
}

std::string ReadWholeInput(const std::string& typed, const std::string& wanted) {
  std::string text;
  if (typed == "-") {
    char buffer[65536];
    std::string error;
    for (;;) {
      long n = os::ReadInput(buffer, sizeof buffer, error);
      if (n < 0) throw UsageError("cannot read stdin: " + error);
      if (n == 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::string path = os::PathFromTerminal(typed, "FILE");
  if (!qirra::os::ReadFile(path, text).ok()) {
    throw UsageError(os::ShownPath(path) + " cannot be read: give " + wanted + ", or - for stdin");
  }
  return text;
}

std::vector<MembershipLine> ParseMembershipLines(const std::string& text,
                                                 const std::string& shown) {
  std::vector<MembershipLine> lines;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) BadLine(shown, number, "not a JSON object");
    auto user = object.find("user");
    if (user == object.end() || !user->is_number_integer() || user->get<std::int64_t>() < 1 ||
        user->get<std::int64_t>() > kLargestUser)
      BadLine(shown, number, "\"user\" must be a user id from 1 to 2147483647");
    auto key = object.find("key");
    if (key == object.end() || !key->is_string() || key->get<std::string>().empty())
      BadLine(shown, number, "\"key\" must be a node's key, a text");
    MembershipLine& parsed = lines.emplace_back();
    parsed.user = user->get<std::int64_t>();
    parsed.line = number;
    if (!TryFromTerminal(key->get<std::string>(), parsed.key))
      BadLine(shown, number, "\"key\" holds a character that code page 936 cannot hold");
  }
  return lines;
}

}  // namespace zandrik::cli
