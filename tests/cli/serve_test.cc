// zandrik serve through HTTP, on SQLite and on PostgreSQL: who may use it (token, session
// cookie, anti-forgery value, Host and Origin, body size), each API endpoint with its bad
// input, and that a change made through it is what the next check sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"
#include "serve_process.h"

namespace zandrik::testing {
namespace {

using Json = nlohmann::json;

// Each test gets its own server on a freshly set up sample, plus an open session. Get and Post
// send that session's cookie, while tests of access build their requests on a bare client.
class ServeTest : public BackendCliTest {
 protected:
  void SetUp() override {
    BackendCliTest::SetUp();
    if (IsSkipped()) return;
    SetUpSample();
    server_ = std::make_unique<ServeProcess>(dir().path());
    // Without a port and token the session below could not be opened, so the test ends here and
    // shows what the server printed instead of its address.
    ASSERT_TRUE(server_->started()) << server_->firstLines();
    session_ = StartSession(*server_);
    ASSERT_FALSE(session_.csrf.empty());
  }

  httplib::Headers Session() const { return {{"Cookie", session_.cookie}}; }

  // GET with the session; the status and the JSON body.
  std::pair<int, Json> Get(const std::string& path) const {
    httplib::Client client = server_->Client();
    httplib::Result result = client.Get(path, Session());
    // Status 0 stands for no HTTP answer at all, so it can equal none of the expected statuses.
    if (!result) return {0, nullptr};
    // With exceptions turned off, a body that is not JSON gives a discarded value, and the test
    // fails on its expectations instead of on a throw.
    return {result->status, Json::parse(result->body, nullptr, false)};
  }

  // Sends the body as given, even when it is not valid JSON, under the JSON content type. withCsrf
  // = false leaves out the header alone and keeps the cookie, which separates a missing
  // anti-forgery value from a missing session.
  std::pair<int, Json> Post(const std::string& path, const std::string& body,
                            bool withCsrf = true) const {
    httplib::Client client = server_->Client();
    httplib::Headers headers = Session();
    if (withCsrf) headers.emplace("X-Zandrik-CSRF", session_.csrf);
    httplib::Result result = client.Post(path, headers, body, "application/json");
    if (!result) return {0, nullptr};
    return {result->status, Json::parse(result->body, nullptr, false)};
  }

  std::unique_ptr<ServeProcess> server_;
  ServeSession session_;
};

TEST_P(ServeTest, EveryRequestNeedsTheTokenOrItsSession) {
  httplib::Client client = server_->Client();
  // The last path carries a token, but a wrong one: it must be refused like no token and, above
  // all, must not be given a cookie.
  for (const char* path : {"/", "/page.js", "/api/users", "/?token=0123"}) {
    httplib::Result result = client.Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << path;
    EXPECT_EQ(result->get_header_value("Set-Cookie"), "") << path;
  }
  httplib::Result other =
      client.Get("/api/users", {{"Cookie", "zandrik_session=" + std::string(64, 'a')}});
  EXPECT_EQ(other->status, 401);

  httplib::Result opened = client.Get("/?token=" + server_->token());
  ASSERT_TRUE(opened);
  // The client does not follow redirects by default, so the 303 itself is seen. Its Location is
  // the bare path, which takes the token out of the browser's address.
  EXPECT_EQ(opened->status, 303);
  EXPECT_EQ(opened->get_header_value("Location"), "/");
  const std::string cookie = opened->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("; Path=/"), std::string::npos) << cookie;

  // This uses the fixture's session, not the cookie just received, so opening a second session
  // must leave the first one valid.
  httplib::Result page = client.Get("/", Session());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "default-src 'self'");
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), "");
  // The policy default-src 'self' makes browsers block inline scripts, so a page containing one
  // would not work.
  EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "no inline script";
  httplib::Result api = client.Get("/api/users", Session());
  EXPECT_EQ(api->status, 200);
  EXPECT_EQ(api->get_header_value("Cache-Control"), "no-store");
  // A script: the token itself.
  httplib::Result bearer =
      client.Get("/api/users", {{"Authorization", "Bearer " + server_->token()}});
  EXPECT_EQ(bearer->status, 200);
  httplib::Result wrong = client.Get("/api/users", {{"Authorization", "Bearer x"}});
  EXPECT_EQ(wrong->status, 401);
}

TEST_P(ServeTest, OnlyItsOwnAddressIsAnswered) {
  httplib::Client client = server_->Client();
  const std::string port = std::to_string(server_->port());
  struct Case {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{{"Host", "evil.example:" + port}}, 403},  {{{"Host", "127.0.0.1:1"}}, 403},
      {{{"Origin", "http://evil.example"}}, 403}, {{{"Origin", "http://127.0.0.1:" + port}}, 200},
      {{{"Host", "localhost:" + port}}, 200},
  };
  for (Case& c : cases) {
    c.headers.emplace("Cookie", session_.cookie);
    httplib::Result result = client.Get("/api/users", c.headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << c.headers.begin()->second;
  }
}

// Tries a grant with one condition broken at a time and then reads the members of 1200007, which
// must still be empty. The two lists are read after the refusals because a status alone would not
// prove that nothing was written.
TEST_P(ServeTest, AChangeIsAPostWithTheAntiForgeryValue) {
  const std::string grant = R"({"user": 5, "plugin": "REPORT", "menu": "7"})";
  EXPECT_EQ(Post("/api/grant", grant, false).first, 403);
  httplib::Client client = server_->Client();
  httplib::Headers forged = Session();
  forged.emplace("X-Zandrik-CSRF", std::string(64, '0'));
  EXPECT_EQ(client.Post("/api/grant", forged, grant, "application/json")->status, 403);
  httplib::Headers form = Session();
  form.emplace("X-Zandrik-CSRF", session_.csrf);
  // The anti-forgery value is right here, so the 415 comes from the content type, which is one
  // that a plain HTML form can send.
  EXPECT_EQ(client.Post("/api/grant", form, "user=5", "application/x-www-form-urlencoded")->status,
            415);
  EXPECT_EQ(Get("/api/grant").first, 405);
  EXPECT_EQ(Get("/api/members?key=1200007").second["users"], Json::array());

  EXPECT_EQ(Post("/api/grant", "{not json").first, 400);
  EXPECT_EQ(Post("/api/grant", "[1]").first, 400);
  // 2 << 20 is 2,097,152, so the body is a little over 2 MiB. It is well-formed JSON, which leaves
  // its size as the reason for the refusal.
  const std::string big = R"({"lines": ")" + std::string(2 << 20, 'x') + R"("})";
  EXPECT_EQ(Post("/api/grant", big).first, 413);
  EXPECT_EQ(Get("/api/members?key=1200007").second["users"], Json::array());
}

// One story told in order, where each step relies on the memberships left by the one before:
// preview, grant, list of grants, copy, revoke.
TEST_P(ServeTest, GrantRevokeAndWhatTheyShow) {
  auto [previewed, preview] =
      Post("/api/grant", R"({"user": 5, "key": "1200007", "preview": true})");
  EXPECT_EQ(previewed, 200);
  EXPECT_EQ(preview["dry_run"], true);
  // A preview counts what would be granted, so granted is 1 although the member list read next is
  // still empty.
  EXPECT_EQ(preview["granted"], 1);
  EXPECT_EQ(Get("/api/members?key=1200007").second["users"], Json::array());

  // Plug-in and menu name the same node as the key of the preview: REPORT has ID 12, and menu 7
  // makes it 1200007.
  auto [granted, grant] = Post("/api/grant", R"({"user": 5, "plugin": "REPORT", "menu": "7"})");
  ASSERT_EQ(granted, 200) << grant;
  EXPECT_EQ(grant["granted"], 1);
  EXPECT_EQ(grant["changes"][0]["name"], "打开报表");
  // What a host's next check sees.
  EXPECT_EQ(Zandrik({"check", "5", "REPORT", "7"}).status, 0);

  EXPECT_EQ(Get("/api/members?plugin=REPORT&menu=7").second["users"], Json::array({5}));
  Json groups = Get("/api/user?user=5").second["groups"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]["key"], "1200007");
  EXPECT_EQ(Get("/api/users").second["users"],
            Json::parse(R"([{"user": 5, "membership_count": 1}])"));
  Json changes = Get("/api/changes?limit=1").second["changes"];
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["change"], "granted");
  EXPECT_EQ(changes[0]["user"], 5);
  EXPECT_EQ(changes[0]["key"], "1200007");

  // In the raw string \n stays two characters, which JSON turns into line breaks. Of the three
  // lines, users 6 and 7 are new and user 5 holds the node since the grant above: 2 granted, 1
  // already held.
  auto [listed, list] = Post("/api/grant", R"({"lines": "6 REPORT 7\n7 1200008\n5 1200007"})");
  ASSERT_EQ(listed, 200) << list;
  EXPECT_EQ(list["granted"], 2);
  EXPECT_EQ(list["already_held"], 1);
  // User 7 holds just 1200008, from the list above, so the copy to user 8 grants exactly one.
  auto [copied, copy] = Post("/api/copy-user", R"({"from": 7, "to": 8})");
  ASSERT_EQ(copied, 200) << copy;
  EXPECT_EQ(copy["granted"], 1);

  // The user is a string here and a number in the grants; both forms are accepted.
  auto [revoked, revoke] = Post("/api/revoke", R"({"user": "5", "key": "1200007"})");
  ASSERT_EQ(revoked, 200) << revoke;
  EXPECT_EQ(revoke["revoked"], 1);
  EXPECT_EQ(Zandrik({"check", "5", "REPORT", "7"}).status, 1);
  // With limit=1 the revocation comes back and not the earlier grant to the same user, so the
  // newest change is first.
  EXPECT_EQ(Get("/api/changes?user=5&limit=1").second["changes"][0]["change"], "revoked");
}

// Input errors are told apart by status: 400 for a value that is missing or malformed, 404 for a
// well-formed one that names nothing known. Menu 07 belongs to the first kind, as a leading zero
// is not accepted.
TEST_P(ServeTest, BadInputIsTold) {
  struct Case {
    const char* path;
    const char* body;  // null: a GET
    int status;
  } cases[] = {
      {"/api/user?user=abc", nullptr, 400},
      {"/api/user", nullptr, 400},
      {"/api/members", nullptr, 400},
      {"/api/members?key=nosuchkey", nullptr, 404},
      {"/api/members?plugin=NOSUCH&menu=1", nullptr, 404},
      {"/api/tree?code=999", nullptr, 404},
      {"/api/search", nullptr, 400},
      {"/api/search?q=x&limit=0", nullptr, 400},
      {"/api/explain?user=5&plugin=REPORT", nullptr, 400},
      {"/api/explain?user=5&plugin=REPORT&menu=07", nullptr, 400},
      {"/api/changes?since=yesterday", nullptr, 400},
      {"/api/nothing", nullptr, 404},
      {"/api/grant", R"({"user": 0, "key": "1200007"})", 400},
      {"/api/grant", R"({"user": 5})", 400},
      {"/api/grant", R"({"user": 5, "key": "nosuchkey"})", 404},
      {"/api/grant", R"({"user": [5], "key": "1200007"})", 400},
      {"/api/grant", R"({"user": 5, "key": "1200007", "preview": "yes"})", 400},
      {"/api/revoke", R"({"lines": "5 REPORT 7\nbad line here too"})", 400},
      {"/api/copy-user", R"({"from": 5, "to": 5})", 400},
      {"/api/copy-user", R"({"from": 9, "to": 5})", 404},
  };
  for (const Case& c : cases) {
    auto [status, json] = c.body ? Post(c.path, c.body) : Get(c.path);
    EXPECT_EQ(status, c.status) << c.path << " " << (c.body ? c.body : "");
    // Every refusal must carry a JSON object with a text under error, whatever the endpoint or
    // status.
    EXPECT_TRUE(json.is_object() && json["error"].is_string()) << c.path << " " << json;
  }
  EXPECT_EQ(Get("/api/users").second["users"], Json::array()) << "nothing written";
}

TEST_P(ServeTest, TreeSearchExplainAndHealth) {
  auto [rooted, root] = Get("/api/tree");
  ASSERT_EQ(rooted, 200);
  EXPECT_EQ(root["node"]["name"], "系统功能");
  ASSERT_EQ(root["children"].size(), 2u);
  EXPECT_EQ(root["children"][0]["child_count"], 2);
  // The code comes from the answer and leads to the next level: each request returns one node's
  // direct children. The two plug-ins received then match the child_count of 2 seen above.
  const std::string code = root["children"][0]["code"];
  Json plugins = Get("/api/tree?code=" + code).second["children"];
  ASSERT_EQ(plugins.size(), 2u);
  EXPECT_EQ(plugins[0]["name"], "报表插件");

  Json found = Get("/api/search?q=%E5%AF%BC%E5%87%BA").second;  // 导出
  ASSERT_EQ(found["hits"].size(), 1u);
  EXPECT_EQ(found["hits"][0]["group"]["name"], "导出报表");
  // The ancestors run from the root down to the parent; the hit itself is not among them.
  EXPECT_EQ(found["hits"][0]["ancestors"], Json::parse(R"(["系统功能", "REPORT", "报表插件"])"));
  // The query is "report 9" with its space encoded: plug-in and menu ID together find a single
  // entry.
  EXPECT_EQ(Get("/api/search?q=report%209").second["total"], 1);
  // The limit cuts the hits but not the total, which still counts every match.
  Json limited = Get("/api/search?q=report&limit=2").second;
  EXPECT_EQ(limited["hits"].size(), 2u);
  EXPECT_GT(limited["total"], 2);

  auto [explained, explain] = Get("/api/explain?user=5&plugin=REPORT&menu=7");
  ASSERT_EQ(explained, 200);
  EXPECT_EQ(explain["verdict"], "refused");
  EXPECT_EQ(explain["to_allow"]["command"], "zandrik grant 5 REPORT 7");

  auto [checked, health] = Get("/api/doctor");
  ASSERT_EQ(checked, 200);
  EXPECT_EQ(health["problems"], Json::array());
  EXPECT_TRUE(health["directory"]["answers"]);
}

// The registration runs in another process while the server keeps running, so the server has to
// notice the change in the database. The search before it makes sure the old tree was in use.
TEST_P(ServeTest, TheTreeIsReadAgainAfterARegistration) {
  EXPECT_EQ(Get("/api/search?q=%E5%AF%BC%E5%87%BA").second["total"], 1);  // 导出
  // 导出报表 becomes 输出报表: the same length, the same nodes.
  std::string catalogue;
  {
    // Binary mode keeps the bytes as they are, since the catalogue is code page 936 text and not
    // UTF-8.
    std::ifstream in(ExampleAppDir() + "/XMLS/FUN_LIST.XML", std::ios::binary);
    catalogue.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string before = "\xb5\xbc\xb3\xf6";  // 导出 in code page 936
  const std::string after = "\xca\xe4\xb3\xf6";   // 输出
  // If the name were missing, replace would get npos as its position and throw, so the test stops
  // here first.
  ASSERT_NE(catalogue.find(before), std::string::npos);
  catalogue.replace(catalogue.find(before), before.size(), after);
  RunResult registered = Zandrik({"register", "--app-dir", WriteCatalogue(catalogue)});
  ASSERT_EQ(registered.status, 0) << registered.err;
  EXPECT_EQ(Get("/api/search?q=%E5%AF%BC%E5%87%BA").second["total"], 0);
  Json found = Get("/api/search?q=%E8%BE%93%E5%87%BA").second;  // 输出
  ASSERT_EQ(found["total"], 1) << found;
  EXPECT_EQ(found["hits"][0]["group"]["name"], "输出报表");
}

// Stop returns only what followed the address line, so the whole remaining output can be compared.
// The server has ended by then, and the fixture's destructor finds nothing left to stop.
TEST_P(ServeTest, SigtermStopsItCleanly) {
  std::string rest;
  EXPECT_EQ(server_->Stop(&rest), 0);
  EXPECT_EQ(rest, "(Ctrl+C stops the server)\nstopped\n");
  // Only SQLite has a -wal file beside the database. It goes away when the last connection closes
  // properly, so its absence shows that the server closed the database before it exited.
  if (GetParam() == Backend::kSqlite) {
    std::error_code error;
    EXPECT_FALSE(std::filesystem::exists(dir().File("perm.db-wal"), error))
        << "the log is checkpointed into the database";
  }
}

ZANDRIK_INSTANTIATE_CLI_BACKENDS(ServeTest);

// These tests concern the command line and TLS rather than the data, so they are not repeated for
// each backend.
class ServeOptionsTest : public CliTest {};

// Each command must end by itself with a message, as no server may come up. 127.example starts
// like a loopback address but is a host name, so it needs TLS too. Wrong usage exits with 2, files
// or a data source that cannot be used with 3.
TEST_F(ServeOptionsTest, AnAddressOfTheNetworkNeedsTls) {
  SetUpSample();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* part;
  } cases[] = {
      {{"serve", "--listen", "192.0.2.1:0"}, 2, "--tls-cert FILE --tls-key FILE"},
      {{"serve", "--listen", "0.0.0.0:8080"}, 2, "every address"},
      {{"serve", "--listen", "127.example:8080"}, 2, "--tls-cert FILE --tls-key FILE"},
      {{"serve", "--listen", "[::]:8080"}, 2, "every address"},
      {{"serve", "--listen", "127.0.0.1"}, 2, "ADDR:PORT"},
      {{"serve", "--listen", "127.0.0.1:70000"}, 2, "from 0 to 65535"},
      {{"serve", "--tls-cert", "cert.pem"}, 2, "go together"},
      {{"serve", "--tls-cert", "none.pem", "--tls-key", "none.pem"}, 3, "does not load"},
      // The data source of --dsn, as every command takes it: checked before it listens.
      {{"--dsn", "nosuch", "serve"}, 3, "[nosuch]"},
  };
  for (const Case& c : cases) {
    RunResult result = Zandrik(c.args);
    // The third argument labels the case, so every case needs at least three.
    EXPECT_EQ(result.status, c.status) << c.args[2];
    EXPECT_TRUE(OneMessage(result, c.part)) << result.err;
  }
}

TEST_F(ServeOptionsTest, TlsServesThePageOverHttps) {
  SetUpSample();
  const std::string cert = dir().File("cert.pem");
  const std::string key = dir().File("key.pem");
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-keyout '" +
      key + "' -out '" + cert + "' >/dev/null 2>&1";
  // The certificate is made at run time, so a machine without a working openssl command skips the
  // test instead of failing it.
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl makes no certificate here";
  ServeProcess server(dir().path(), {"--tls-cert", cert, "--tls-key", key});
  ASSERT_TRUE(server.started()) << server.firstLines();
  EXPECT_NE(server.firstLines().find("https://127.0.0.1:"), std::string::npos);
  // StartSession speaks plain HTTP, so the session is opened by hand here, with the same steps:
  // token, cookie, then the cookie without its attributes.
  httplib::SSLClient client("127.0.0.1", server.port());
  client.enable_server_certificate_verification(false);  // the test's own certificate
  httplib::Result opened = client.Get("/?token=" + server.token());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status, 303);
  const std::string cookie = opened->get_header_value("Set-Cookie");
  // Secure tells the browser to send the cookie over HTTPS only.
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  httplib::Result users =
      client.Get("/api/users", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(users);
  EXPECT_EQ(users->status, 200);
  // Plain HTTP to the same port is no request it answers.
  httplib::Client plain = server.Client();
  httplib::Result refused = plain.Get("/api/users");
  // Either outcome will do, a failed exchange or an error status. The missing result has to be
  // tested first, because reading its status would be invalid.
  EXPECT_TRUE(!refused || refused->status != 200);
  // The failed plain request must not have brought the server down: it still stops with status 0.
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace zandrik::testing
