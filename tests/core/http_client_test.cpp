// The shared HTTP client against loopback servers: overrides, the scheme policy, redirects,
// stalled and broken transfers, connection reuse, TLS with an extra root.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/http.hpp"
#include "core/json.hpp"
#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_identity.hpp"

namespace quarn {
namespace {

using test::run_task;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::FakeServer;
using testing::Fault;

constexpr std::string_view kMeta = "https://piston-meta.mojang.com";
constexpr std::string_view kLibs = "https://libraries.minecraft.net";

std::shared_ptr<HttpClient> client_for(std::map<std::string, std::string> overrides,
                                       std::function<void(HttpClientConfig&)> tweak = {}) {
  HttpClientConfig cfg;
  cfg.origin_overrides = std::move(overrides);
  if (tweak) tweak(cfg);
  auto c = HttpClient::create(std::move(cfg));
  EXPECT_TRUE(c) << c.error();
  return *c;
}

std::string error_text(const AppError& e) { return display_app_error(e); }

TEST(HttpClient, OverriddenOriginKeepsPathAndQueryAndSendsOwnHeaders) {
  FakeServer server;
  server.route("GET", "/v1/packages/abc/x.json",
               [](const FakeRequest& r) { return FakeResponse::text("q=" + r.query); });
  auto http = client_for({{std::string(kMeta), server.origin()}});

  auto resp = run_task(http->get(std::string(kMeta) + "/v1/packages/abc/x.json?a=1&b=2"));
  ASSERT_TRUE(resp) << error_text(resp.error());
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, "q=a=1&b=2");
  EXPECT_EQ(resp->url, server.url("/v1/packages/abc/x.json?a=1&b=2"));
  auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header("user-agent"), "QuarnLauncher/0.17.3");
  EXPECT_EQ(log[0].header("accept"), "*/*");
  EXPECT_FALSE(log[0].header("accept-encoding"));
}

TEST(HttpClient, RequestHeadersAndBodyArriveAndReplaceDefaults) {
  FakeServer server;
  server.route("POST", "/token", [](const FakeRequest& r) { return FakeResponse::text(r.body, 201); });
  auto http = client_for({{std::string(kMeta), server.origin()}});
  HttpRequest req;
  req.method = "POST";
  req.url = std::string(kMeta) + "/token";
  req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"X-Extra", "1"}};
  req.body = R"({"a":1})";
  auto resp = run_task(http->send(req));
  ASSERT_TRUE(resp) << error_text(resp.error());
  EXPECT_EQ(resp->status, 201);
  EXPECT_EQ(resp->body, req.body);
  auto logged = server.log().at(0);
  EXPECT_EQ(logged.header("accept"), "application/json");
  EXPECT_EQ(logged.header("content-type"), "application/json");
  EXPECT_EQ(logged.header("x-extra"), "1");
  EXPECT_FALSE(logged.header("expect"));
}

TEST(HttpClient, StatusErrorsHaveOneTextForm) {
  FakeServer server;
  server.inject("/missing", Fault::status_code(404));
  server.inject("/down", Fault::status_code(503));
  server.inject("/odd", Fault::status_code(499));
  auto http = client_for({{std::string(kMeta), server.origin()}});

  auto not_found = run_task(http->get(std::string(kMeta) + "/missing"));
  ASSERT_TRUE(not_found);  // a status is an answer; check_status makes it an error
  auto checked = check_status(*not_found);
  ASSERT_FALSE(checked);
  EXPECT_EQ(error_text(checked.error()),
            "http: HTTP status client error (404 Not Found) for url (" + server.url("/missing") + ")");
  EXPECT_EQ(error_text(check_status(*run_task(http->get(std::string(kMeta) + "/down"))).error()),
            "http: HTTP status server error (503 Service Unavailable) for url (" + server.url("/down") + ")");
  // The phrase is the registered one, whatever the server sent (HTTP/2 sends none).
  const std::pair<long, std::string_view> phrases[] = {
      {418, "HTTP status client error (418 I'm a teapot) for url (u)"},
      {422, "HTTP status client error (422 Unprocessable Entity) for url (u)"},
      {451, "HTTP status client error (451 Unavailable For Legal Reasons) for url (u)"},
      {505, "HTTP status server error (505 HTTP Version Not Supported) for url (u)"},
      {499, "HTTP status client error (499 <unknown status code>) for url (u)"},
      {599, "HTTP status server error (599 <unknown status code>) for url (u)"},
  };
  for (const auto& [status, text] : phrases) EXPECT_EQ(status_error_text(status, "u"), text) << status;
  EXPECT_TRUE(check_status(HttpResponse{.status = 302}));
}

TEST(HttpClient, OnlyHttpsOrLoopbackReplacementsAreFetched) {
  FakeServer server;
  auto http = client_for({{std::string(kMeta), server.origin()}});
  struct Case {
    std::string url;
    std::string_view why;
  };
  const Case refused[] = {
      {"file:///etc/passwd", "file scheme"},
      {"ftp://piston-meta.mojang.com/x", "ftp"},
      {"http://piston-meta.mojang.com/x", "plain http to the real host"},
      {"http://example.com/x", "plain http elsewhere"},
      {"http://127.0.0.1:1/x", "loopback, but not a configured replacement"},
      {"gopher://127.0.0.1/x", "other scheme on loopback"},
      {"https://user:pw@host/x", "credentials in the URL"},
      {"not a url", "no scheme"},
  };
  for (const auto& c : refused) {
    auto r = http->resolve_url(c.url);
    EXPECT_FALSE(r) << c.why;
    if (!r) {
      EXPECT_EQ(r.error().kind, ErrorKind::Http) << c.why;
    }
    auto sent = run_task(http->get(c.url));
    EXPECT_FALSE(sent) << c.why;
  }
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(*http->resolve_url(std::string(kMeta) + "/a?b"), server.url("/a?b"));
  EXPECT_EQ(*http->resolve_url("https://other.example/a"), "https://other.example/a");
  // The origin must match whole: a longer host name is another origin.
  EXPECT_EQ(*http->resolve_url(std::string(kMeta) + ".evil.example/a"), std::string(kMeta) + ".evil.example/a");
  // Origins are compared as the transfer connects: the default port written out, another case.
  EXPECT_EQ(*http->resolve_url(std::string(kMeta) + ":443/a?b"), server.url("/a?b"));
  EXPECT_EQ(*http->resolve_url("HTTPS://PISTON-META.MOJANG.COM/a"), server.url("/a"));
  EXPECT_EQ(*http->resolve_url(std::string(kMeta) + ":8443/a"), std::string(kMeta) + ":8443/a");
  // The configured loopback replacement however it is written, and nothing else on loopback.
  auto port = server.origin().substr(server.origin().rfind(':'));
  EXPECT_TRUE(http->resolve_url("http://127.0.0.1" + port + "/x"));
  EXPECT_FALSE(http->resolve_url("http://localhost" + port + "/x")) << "another host name, another origin";
}

TEST(HttpClient, RedirectsAreFollowedUpToTen) {
  FakeServer server;
  server.serve("/ten", "arrived");
  server.serve("/eleven", "never");
  server.inject("/ten", Fault::redirect_chain(10));
  server.inject("/eleven", Fault::redirect_chain(11));
  auto http = client_for({{std::string(kMeta), server.origin()}});

  auto ok = run_task(http->get(std::string(kMeta) + "/ten"));
  ASSERT_TRUE(ok) << error_text(ok.error());
  EXPECT_EQ(ok->body, "arrived");
  EXPECT_EQ(ok->url, server.url("/ten?__hop=10"));
  EXPECT_EQ(server.count("/ten"), 11u);

  auto too_many = run_task(http->get(std::string(kMeta) + "/eleven"));
  ASSERT_FALSE(too_many);
  EXPECT_NE(error_text(too_many.error()).find("too many redirects"), std::string::npos) << error_text(too_many.error());
}

TEST(HttpClient, RedirectTargetsPassTheOverridesAndAuthorizationStaysWithItsOrigin) {
  FakeServer first, second;
  // The first service points at the real address of the second, as a published document would.
  first.inject("/start", Fault::redirect_to(std::string(kLibs) + "/landed"));
  first.inject("/same", Fault::redirect_to("/here"));
  first.serve("/here", "same origin");
  second.route("GET", "/landed",
               [](const FakeRequest& r) { return FakeResponse::text(r.header("authorization").value_or("none")); });
  auto http = client_for({{std::string(kMeta), first.origin()}, {std::string(kLibs), second.origin()}});

  HttpRequest req;
  req.url = std::string(kMeta) + "/start";
  req.headers = {{"Authorization", "Bearer secret"}};
  auto moved = run_task(http->send(req));
  ASSERT_TRUE(moved) << error_text(moved.error());
  EXPECT_EQ(moved->body, "none");
  EXPECT_EQ(moved->url, second.url("/landed"));

  req.url = std::string(kMeta) + "/same";
  auto same = run_task(http->send(req));
  ASSERT_TRUE(same);
  auto logged = first.log();
  EXPECT_EQ(logged.back().path, "/here");
  EXPECT_EQ(logged.back().header("authorization"), "Bearer secret");
}

TEST(HttpClient, PostRedirectedBy303ContinuesAsGet) {
  FakeServer server;
  server.inject("/submit", Fault::redirect_to("/result", 303));
  server.route("GET", "/result", [](const FakeRequest& r) { return FakeResponse::text("got " + r.body); });
  auto http = client_for({{std::string(kMeta), server.origin()}});
  HttpRequest req;
  req.method = "POST";
  req.url = std::string(kMeta) + "/submit";
  req.body = "a=1";
  auto r = run_task(http->send(req));
  ASSERT_TRUE(r) << error_text(r.error());
  EXPECT_EQ(r->body, "got ");
}

TEST(HttpClient, BrokenAndStalledBodiesEndWithHttp) {
  FakeServer server;
  server.serve("/cut", std::string(256 * 1024, 'b'));
  // Little data before the stall, so curl's moving average falls under the limit at once.
  server.serve("/stall", std::string(1024, 's'));
  server.inject("/cut", Fault::cut_off());
  server.inject("/stall", Fault::stall());
  auto http = client_for({{std::string(kMeta), server.origin()}},
                         [](HttpClientConfig& c) { c.low_speed_time = std::chrono::seconds(2); });

  auto cut = run_task(http->get(std::string(kMeta) + "/cut"));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, ErrorKind::Http);
  EXPECT_EQ(failure_cause(cut.error()), Cause::ConnectionLost);
  EXPECT_TRUE(
      error_text(cut.error()).starts_with("http: error reading response body for url (" + server.url("/cut") + ")"))
      << error_text(cut.error());

  auto stalled = run_task(http->get(std::string(kMeta) + "/stall"));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, ErrorKind::Http);
  EXPECT_NE(error_text(stalled.error()).find("too slow"), std::string::npos) << error_text(stalled.error());
  EXPECT_EQ(failure_cause(stalled.error()), Cause::TimedOut);
}

TEST(HttpClient, NoAnswerIsASendError) {
  // A port nobody listens on: the connection is refused at once.
  int port = 0;
  {
    FakeServer gone;
    port = gone.port();
  }
  auto http = client_for({{std::string(kMeta), "http://127.0.0.1:" + std::to_string(port)}});
  auto r = run_task(http->get(std::string(kMeta) + "/x"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(error_text(r.error()).starts_with("http: error sending request for url (http://127.0.0.1:"))
      << error_text(r.error());
}

// Every failure names its cause and the service as the launcher asked for it (not the loopback
// stand-in an override leads to), whatever words curl or the TLS library chose.
TEST(HttpClient, FailuresNameTheirCauseAndTheServiceAsAsked) {
  int closed = 0;
  {
    FakeServer gone;
    closed = gone.port();
  }
  FakeServer server;
  server.inject("/missing/forge-1.21.4-installer.jar", Fault::status_code(404));
  server.serve("/doc", "{not json");
  test::TempDir dir;
  constexpr std::string_view kGone = "https://maven.fabricmc.net";
  auto http = client_for(
      {{std::string(kMeta), server.origin()}, {std::string(kGone), "http://127.0.0.1:" + std::to_string(closed)}});

  auto refused = run_task(http->get(std::string(kGone) + "/net/x.jar?a=1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(failure_to_json(refused.error()),
            Json::parse(R"({"kind":"connection_refused","host":"maven.fabricmc.net","path":"/net/x.jar"})"));
  auto refused_file = run_task(http->fetch_to_file(std::string(kGone) + "/net/x.jar", dir.path() / "x.jar"));
  ASSERT_FALSE(refused_file);
  EXPECT_EQ(failure_cause(refused_file.error()), Cause::ConnectionRefused);

  auto unknown = run_task(http->get("https://no-such-host.invalid/v2/x"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(failure_cause(unknown.error()), Cause::HostUnknown) << error_text(unknown.error());
  EXPECT_EQ(unknown.error().host, "no-such-host.invalid");

  const std::string missing = std::string(kMeta) + "/missing/forge-1.21.4-installer.jar";
  auto status = check_status(*run_task(http->get(missing)));
  ASSERT_FALSE(status);
  // The text stays the one every caller reads; the cause sits beside it.
  EXPECT_EQ(error_text(status.error()), "http: HTTP status client error (404 Not Found) for url (" +
                                            server.url("/missing/forge-1.21.4-installer.jar") + ")");
  EXPECT_EQ(failure_to_json(status.error()),
            Json::parse(R"({"kind":"http_status","host":"piston-meta.mojang.com","status":404,)"
                        R"("path":"/missing/forge-1.21.4-installer.jar"})"));
  auto status_file = run_task(http->fetch_to_file(missing, dir.path() / "installer.jar"));
  ASSERT_FALSE(status_file);
  EXPECT_EQ(failure_to_json(status_file.error()), failure_to_json(status.error()));

  auto doc = run_task(http->get(std::string(kMeta) + "/doc"));
  ASSERT_TRUE(doc);
  auto unreadable = unreadable_answer(*doc, "expected value");
  EXPECT_EQ(error_text(unreadable),
            "http: error decoding response body for url (" + server.url("/doc") + "): expected value");
  EXPECT_EQ(failure_to_json(unreadable),
            Json::parse(R"({"kind":"answer_unreadable","host":"piston-meta.mojang.com","path":"/doc"})"));

  auto plain = run_task(http->get("http://piston-meta.mojang.com/x"));
  ASSERT_FALSE(plain);
  EXPECT_EQ(failure_cause(plain.error()), Cause::AddressRefused);
}

TEST(HttpClient, SequentialRequestsReuseOneConnection) {
  FakeServer server;
  server.serve("/a", "x");
  auto http = client_for({{std::string(kMeta), server.origin()}});
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(run_task(http->get(std::string(kMeta) + "/a")));
  EXPECT_EQ(server.request_count(), 20u);
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST(HttpClient, RequestTimeoutEndsAWaitingExchange) {
  FakeServer server;
  server.serve("/slow", "late");
  server.inject("/slow", Fault::delay_by(std::chrono::seconds(5)));
  auto http = client_for({{std::string(kMeta), server.origin()}});
  HttpRequest req;
  req.url = std::string(kMeta) + "/slow";
  req.timeout = std::chrono::milliseconds(300);
  auto r = run_task(http->send(req));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Http);
}

class HttpsClient : public ::testing::Test {
 protected:
  test::TempDir dir;
  testing::TlsFiles tls = testing::make_self_signed_identity(dir.path());
};

TEST(HttpClient, AFileTransferStuckInItsWriterHoldsUpNoRequest) {
  FakeServer server;
  server.serve("/file", "file bytes");
  server.serve("/doc", "doc bytes");
  auto http = client_for({{std::string(kMeta), server.origin()}});
  test::TempDir dir;

  // Every file lane is held inside a transfer's completion, as by a disk that does not answer.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<std::size_t> held{0};
  std::atomic<std::size_t> ended{0};
  for (std::size_t lane = 0; lane < http->file_lanes(); ++lane) {
    FileFetchOptions options;
    options.on_complete = [&, released](const FileFetch&) -> Status {
      ++held;
      released.wait();
      return {};
    };
    http->start_fetch_to_file(lane, std::string(kMeta) + "/file", dir / ("f" + std::to_string(lane)),
                              std::move(options), [&](Result<FileFetch> r) {
                                EXPECT_TRUE(r) << error_text(r.error());
                                ++ended;
                              });
  }
  for (int i = 0; i < 3000 && held < http->file_lanes(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(held, http->file_lanes());

  auto doc = std::async(std::launch::async, [&] { return run_task(http->get(std::string(kMeta) + "/doc")); });
  // Only a guard against hanging the suite: the answer must come while the lanes are held.
  bool answered = doc.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(answered);
  auto r = doc.get();
  ASSERT_TRUE(r) << error_text(r.error());
  EXPECT_EQ(r->body, "doc bytes");
  for (int i = 0; i < 3000 && ended < http->file_lanes(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ended, http->file_lanes());
}

TEST_F(HttpsClient, TrustsTheExtraRootAndRefusesADowngradingRedirect) {
  FakeServer secure({.tls = tls});
  FakeServer plain;
  plain.serve("/jar", "plain bytes");
  secure.serve("/ok", "secure bytes");
  secure.inject("/down", Fault::redirect_to(plain.url("/jar")));
  secure.inject("/down-by-name", Fault::redirect_to(std::string(kLibs) + "/jar"));
  auto overrides =
      std::map<std::string, std::string>{{std::string(kMeta), secure.origin()}, {std::string(kLibs), plain.origin()}};
  auto http = client_for(overrides, [&](HttpClientConfig& c) { c.extra_ca_file = tls.cert_pem; });

  auto ok = run_task(http->get(std::string(kMeta) + "/ok"));
  ASSERT_TRUE(ok) << error_text(ok.error());
  EXPECT_EQ(ok->body, "secure bytes");

  // Plain http to a configured loopback replacement is fine on its own, but never after https.
  ASSERT_TRUE(run_task(http->get(std::string(kLibs) + "/jar")));
  plain.reset_log();
  for (auto path : {"/down", "/down-by-name"}) {
    auto down = run_task(http->get(std::string(kMeta) + path));
    ASSERT_FALSE(down) << path;
    EXPECT_NE(error_text(down.error()).find("refused redirect from https to " + plain.url("/jar")), std::string::npos)
        << error_text(down.error());
    EXPECT_EQ(failure_cause(down.error()), Cause::AddressRefused);
  }
  EXPECT_EQ(plain.request_count(), 0u);

  // File transfers run on their own engines and keep the same rules.
  auto fetched = run_task(http->fetch_to_file(std::string(kMeta) + "/ok", dir / "ok.bin"));
  ASSERT_TRUE(fetched) << error_text(fetched.error());
  EXPECT_EQ(fetched->bytes, 12u);
  auto down = run_task(http->fetch_to_file(std::string(kMeta) + "/down", dir / "down.bin"));
  ASSERT_FALSE(down);
  EXPECT_NE(error_text(down.error()).find("refused redirect from https to"), std::string::npos)
      << error_text(down.error());
  EXPECT_FALSE(std::filesystem::exists(dir / "down.bin"));
  EXPECT_EQ(plain.request_count(), 0u);

  // Without the extra root the self-signed server is not trusted.
  auto untrusting = client_for(overrides);
  auto refused = run_task(untrusting->get(std::string(kMeta) + "/ok"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Http);
  EXPECT_EQ(failure_cause(refused.error()), Cause::SecureConnectionFailed);
  EXPECT_EQ(refused.error().host, "piston-meta.mojang.com");
}

TEST_F(HttpsClient, AnUnreadableExtraRootStopsTheClient) {
  HttpClientConfig cfg;
  cfg.extra_ca_file = dir / "missing.pem";
  auto missing = HttpClient::create(cfg);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing.pem"), std::string::npos) << missing.error();

  cfg.extra_ca_file = tls.key_pem;  // not a certificate
  auto wrong = HttpClient::create(cfg);
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("key.pem"), std::string::npos) << wrong.error();
}

}  // namespace
}  // namespace quarn
