/*
 * Installs the HTTP routes under /api and turns each request into a call on the data, with JSON as
 * the reply. Routes set up through Get and Post run inside Answer, which holds one mutex for the
 * whole request and maps exceptions to HTTP statuses, so their handlers just return a value or
 * throw. Tree and search requests share one catalogue object, refreshed before each read under
 * that mutex. Grants and revokes parse the body, collect a batch and apply it in one call. The
 * fixed 404 and 405 replies touch no data and bypass the lock.
 */
#include "serve_api.h"

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "change_file.h"
#include "change_record.h"
#include "cli_error.h"
#include "directory_access.h"
#include "json_output.h"
#include "membership.h"
#include "membership_batch.h"
#include "operation_json.h"
#include "serve_catalogue.h"
#include "terminal_text.h"
#include "user_id.h"

namespace zandrik::cli {

namespace {

using Json = nlohmann::json;
using Request = httplib::Request;
using Response = httplib::Response;

// Not recursive: a handler that called Answer again from inside its own answer would block for
// good.
std::mutex apiMutex;  // one request at a time reaches the data
// Outlives the requests and has no lock of its own, so it may be used only from code that runs
// inside Answer.
ServeCatalogue catalogue;

// Usage errors become 400 and refusals 404; the rest, setup errors among them, become 503, as the
// request itself was not at fault.
int HttpStatus(const CliError& error) {
  switch (error.status()) {
    case kExitUsage:
      return 400;
    case kExitRefused:
      return 404;
    default:
      return 503;
  }
}

// Runs `answer` for the request and sends what it returns as JSON, or its error.
void Answer(Response& response, const std::function<Json()>& answer) {
  // Held until the reply has been set, so data reached through shared state stays unchanged while
  // it is turned into text.
  std::lock_guard<std::mutex> lock(apiMutex);
  try {
    // The content is set only after answer() and JsonLine have both succeeded; if either throws,
    // the reply holds the error alone.
    response.set_content(JsonLine(answer()), "application/json");
  } catch (const CliError& error) {
    JsonError(response, HttpStatus(error), error.what());
  } catch (const Json::exception& error) {
    JsonError(response, 400, std::string("the request's JSON is not as expected: ") + error.what());
  }
}

// A request parameter that must be there.
std::string Required(const Request& request, const char* name) {
  // A parameter that is present but empty, as in "?q=", counts as missing.
  if (!request.has_param(name) || request.get_param_value(name).empty())
    throw UsageError(std::string("the parameter '") + name + "' is missing");
  return request.get_param_value(name);
}

// An absent limit gives `fallback`, but a bad one is an error and not ignored: "0", "-5" and "abc"
// all end in a 400.
std::size_t Limit(const Request& request, std::size_t fallback) {
  if (!request.has_param("limit")) return fallback;
  std::optional<std::int32_t> limit = ParseWholeInt32(request.get_param_value("limit"));
  if (!limit || *limit < 1) throw UsageError("limit is a whole number above 0");
  return static_cast<std::size_t>(*limit);
}

// The JSON object of a change's body.
Json Body(const Request& request) {
  // The false turns parse exceptions off, so broken JSON comes back as a discarded value. It then
  // gets the same message as valid JSON of another type, such as [1].
  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw UsageError("the body is no JSON object");
  return body;
}

// A user id of a JSON body: a number or its text.
std::string UserText(const Json& body, const char* name) {
  if (!body.contains(name)) throw UsageError(std::string("'") + name + "' is missing");
  const Json& value = body[name];
  // A number is turned into text so that both forms go through the same user id parser. A fraction
  // such as 12.5 is neither an integer nor a string and is refused.
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_string()) return value.get<std::string>();
  throw UsageError(std::string("'") + name + "' is a user id, a number from 1 to 2147483647");
}

std::string Text(const Json& body, const char* name) {
  if (!body.contains(name) || !body[name].is_string())
    throw UsageError(std::string("'") + name + "' is missing or no text");
  return body[name].get<std::string>();
}

// Absent means false, but a value of another type is refused: the text "true" for `preview` raises
// an error and is not taken as false, which would make a real change out of a preview.
bool Flag(const Json& body, const char* name) {
  if (!body.contains(name)) return false;
  if (!body[name].is_boolean()) throw UsageError(std::string("'") + name + "' is true or false");
  return body[name].get<bool>();
}

// KEY, or PLUGIN MENU, of the request's parameters or body.
std::vector<std::string> NodeWords(const Json& fields) {
  // A key wins when plugin or menu are given too. With only one of plugin and menu, Text throws
  // and names the one that is missing.
  if (fields.contains("key")) return {Text(fields, "key")};
  if (fields.contains("plugin") || fields.contains("menu"))
    return {Text(fields, "plugin"), Text(fields, "menu")};
  throw UsageError("name the node: 'key', or 'plugin' and 'menu'");
}

// Turns query parameters into the same shape as a JSON body, so NodeWords can serve both. The
// values are all strings; a repeated name keeps the last one walked.
Json ParamsObject(const Request& request) {
  Json fields = Json::object();
  for (const auto& [name, value] : request.params) fields[name] = value;
  return fields;
}

// Shared by grant and revoke, which differ only in `grant`. The whole batch is collected before
// Apply is called, so an error in the input stops the request before any change.
Json ChangeMemberships(const Request& request, bool grant) {
  const Json body = Body(request);
  const bool preview = Flag(body, "preview");
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  MembershipBatch batch;
  // With "lines" present, the fields for a single change are not looked at.
  if (body.contains("lines")) {
    AddChangeLines(directory.get(), dsn, Text(body, "lines"), grant, &batch);
  } else {
    AFX_LONG user = ParseUserId(UserText(body, "user"));
    GroupInfo node = RequireNode(directory.get(), dsn, NodeWords(body));
    batch.Add(user, batch.AddNode(node), grant);
  }
  if (batch.size() == 0) throw UsageError("the list names no change");
  std::vector<int> changed = batch.Apply(directory.get(), dsn, preview);
  return SummaryJson(batch, changed, preview);
}

// Refreshes the shared catalogue first, so that `read` sees the tree for the current data source.
// The reply is returned by value and keeps no reference into the catalogue.
Json ReadCatalogue(const std::function<Json(const ServeCatalogue&)>& read) {
  std::string dsn;
  Directory directory = RequireLibraryDirectory(&dsn);
  catalogue.Refresh(directory.get(), dsn);
  return read(catalogue);
}

// The server keeps the handler after this function has returned, so `answer` is captured by copy.
void Get(httplib::Server& server, const char* path, std::function<Json(const Request&)> answer) {
  server.Get(path, [answer](const Request& request, Response& response) {
    Answer(response, [&] { return answer(request); });
  });
}

// Also installs a GET on the same path that replies 405 and names the allowed method. Without it
// such a request would reach the catch-all and be told that there is no such API.
void Post(httplib::Server& server, const char* path, std::function<Json(const Request&)> answer) {
  server.Post(path, [answer](const Request& request, Response& response) {
    Answer(response, [&] { return answer(request); });
  });
  server.Get(path, [](const Request&, Response& response) {
    response.set_header("Allow", "POST");
    JsonError(response, 405, "a change is a POST");
  });
}

}  // namespace

void InstallApi(httplib::Server& server) {
  Get(server, "/api/tree", [](const Request& request) {
    // A missing code becomes the empty string, which asks for the top of the tree. If that is not
    // found either, there is no tree yet, hence the two messages below.
    const std::string code =
        request.has_param("code") ? FromTerminal(request.get_param_value("code"), "code") : "";
    return ReadCatalogue([&](const ServeCatalogue& tree) {
      std::optional<Json> children = tree.Children(code);
      if (!children) {
        throw CliError(kExitRefused, code.empty()
                                         ? "no function tree yet: run 'zandrik register'"
                                         : "no node has the code '" +
                                               Printable(request.get_param_value("code")) + "'");
      }
      return *children;
    });
  });
  Get(server, "/api/search", [](const Request& request) {
    const std::string part = Required(request, "q");
    const std::size_t limit = Limit(request, 100);
    return ReadCatalogue([&](const ServeCatalogue& tree) { return tree.Search(part, limit); });
  });
  Get(server, "/api/user", [](const Request& request) {
    AFX_LONG user = ParseUserId(Required(request, "user"));
    std::string dsn;
    Directory directory = RequireLibraryDirectory(&dsn);
    return GroupsJson(directory.get(), dsn, user);
  });
  Get(server, "/api/members", [](const Request& request) {
    const std::vector<std::string> words = NodeWords(ParamsObject(request));
    std::string dsn;
    Directory directory = RequireLibraryDirectory(&dsn);
    return MembersJson(directory.get(), dsn, RequireNode(directory.get(), dsn, words));
  });
  Get(server, "/api/users", [](const Request&) {
    Directory directory = RequireLibraryDirectory();
    return UsersJson(directory.get());
  });
  Get(server, "/api/explain", [](const Request& request) {
    // The flag is an output that this route does not use; the reply is the JSON alone.
    bool allowed = false;
    return ExplainJson(Required(request, "user"), Required(request, "plugin"),
                       Required(request, "menu"), &allowed);
  });
  Get(server, "/api/changes", [](const Request& request) {
    ChangeFilter filter;
    if (request.has_param("user")) filter.user = ParseUserId(request.get_param_value("user"));
    if (request.has_param("key")) filter.key = FromTerminal(request.get_param_value("key"), "key");
    if (request.has_param("since"))
      filter.since = NormalizeTime(request.get_param_value("since"), "since");
    const std::size_t limit = Limit(request, 100);
    std::string dsn;
    // Called for the name of the data source, and to fail early if the directory cannot be had;
    // the directory itself is not needed.
    RequireLibraryDirectory(&dsn);
    std::vector<ChangeEntry> entries = ReadChanges(dsn, filter);
    Json list = Json::array();
    // Keeps the end of the list: 250 entries with a limit of 100 start at index 150. With 30
    // entries the start is 0, and the comparison keeps the unsigned subtraction from wrapping.
    const std::size_t first = entries.size() > limit ? entries.size() - limit : 0;
    for (std::size_t i = first; i < entries.size(); ++i)
      list.push_back(ChangeEntryJson(entries[i]));
    return Json{{"changes", std::move(list)}};
  });
  Get(server, "/api/doctor", [](const Request&) {
    bool ok = false;
    return DoctorJson(&ok);
  });
  Post(server, "/api/grant",
       [](const Request& request) { return ChangeMemberships(request, true); });
  Post(server, "/api/revoke",
       [](const Request& request) { return ChangeMemberships(request, false); });
  Post(server, "/api/copy-user", [](const Request& request) {
    const Json body = Body(request);
    std::string dsn;
    Directory directory = RequireLibraryDirectory(&dsn);
    return CopyUserJson(directory.get(), dsn, UserText(body, "from"), UserText(body, "to"),
                        Flag(body, "exact"), Flag(body, "preview"));
  });
  // Has to stay last: the server tries GET routes in the order they were added, so this pattern
  // would otherwise answer for the ones after it.
  server.Get(R"(/api/.*)", [](const Request&, Response& response) {
    JsonError(response, 404, "no such API: the README lists them");
  });
}

}  // namespace zandrik::cli
