// The pop-up sign-in in real windows: the main window's page asks for auth_open_window through
// the real command table, the pop-up loads a loopback stand-in of the authorize page, and the
// outcome reaches the page as an event. The token exchange and the Xbox/Minecraft chain are the
// loopback fake sign-in services.

#include <mutex>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/app_state.hpp"
#include "auth/store/account_store.hpp"
#include "commands/dispatcher.hpp"
#include "shell/shell.hpp"
#include "auth/sign_in_popup.hpp"
#include "shell/window_host.hpp"
#include "support/auth/fake_auth_services.hpp"
#include "support/fake_server.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "window_support.hpp"

namespace quarn {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;

constexpr const char* kIndex = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/test.js"></script></head><body>sign-in test</body></html>)";

constexpr const char* kTestScript = R"JS(
(async () => {
  const b = window.__QUARN_BRIDGE__;
  const out = {};
  const outcome = new Promise((resolve) => {
    b.listen('auth:success', (e) => resolve({ success: e.payload }));
    b.listen('auth:error', (e) => resolve(e.failure ? { error: e.payload, failure: e.failure } : { error: e.payload }));
    b.listen('auth:cancel', (e) => resolve({ cancel: e.payload }));
  });
  out.opened = await b.invoke('auth_open_window', {});
  out.closing = await b.invoke('test_close_popup_when_loaded', {});
  out.outcome = await outcome;
  out.accounts = await b.invoke('list_accounts', {});
  await b.invoke('report', out);
})().catch((e) => window.__QUARN_BRIDGE__.invoke('report', { crashed: String(e) }));
)JS";

constexpr std::string_view kAuthorizePath = "/oauth20_authorize.srf";
constexpr const char* kRedirect = "https://login.live.com/oauth20_desktop.srf";

struct SignInWindowWorld {
  test::TempDir dir;
  testing::FakeAuthServices services;
  std::filesystem::path root = dir / "QuarnLauncher";
  AppState state;
  bool close_by_hand = false;

  std::mutex m;
  Json report;

  // `config_patch` is merged into the launcher configuration that points at the fakes.
  explicit SignInWindowWorld(const Json& config_patch = Json::object()) {
    std::filesystem::create_directories(root);
    Json config = services.launcher_config();
    config.merge_patch(config_patch);
    testing::write_launcher_config(root, config);
    auto made = test::run_task(AppState::create(root));
    if (!made) throw std::runtime_error(made.error());
    state = std::move(*made);
  }

  // The real command table, plus the test's own calls.
  void run() {
    shell::Builder builder;
    builder.plugin(shell::Plugin::opener).plugin(shell::Plugin::dialog).plugin(shell::Plugin::shell).manage(state);
    builder.url_opener([](const std::string&) -> Status { return {}; });
    builder.invoke_handler([this](const AppState& s, shell::PageCall call) {
      if (call.command == "report") {
        {
          std::lock_guard lk(m);
          report = call.args;
          report["popup_open"] = find_popup() != nullptr;
        }
        call.reply(true, "null");
        shell::window_host_of(call.handle)->close_window("main");
        return;
      }
      if (call.command == "test_close_popup_when_loaded") {
        if (close_by_hand) g_timeout_add(50, close_popup_once_loaded, this);
        call.reply(true, close_by_hand ? "true" : "false");
        return;
      }
      CommandRequest request;
      request.name = std::move(call.command);
      request.args = std::move(call.args);
      request.handle = std::move(call.handle);
      request.reply = [reply = std::move(call.reply)](CommandReply r) mutable { reply(r.ok, std::move(r.json)); };
      dispatch_or_refuse(std::move(request), s);
    });
    test::TestPages pages({{"/index.html", kIndex}, {"/test.js", kTestScript}});
    test::run_shell_with_limit(builder, test::context_with(pages));
  }

  // The sign-in pop-up while it is open (on the UI thread).
  static GtkWindow* find_popup() {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* popup = nullptr;
    for (GList* l = all; l; l = l->next)
      if (const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
          title && std::string(title) == "Microsoft Anmelden")
        popup = GTK_WINDOW(l->data);
    g_list_free(all);
    return popup;
  }

  // As the player would: the window manager's close button on the pop-up, once it shows the page.
  static gboolean close_popup_once_loaded(gpointer data) {
    auto* w = static_cast<SignInWindowWorld*>(data);
    if (w->services.count(kAuthorizePath) == 0) return G_SOURCE_CONTINUE;
    GtkWindow* popup = find_popup();
    if (!popup) return G_SOURCE_CONTINUE;
    gtk_window_close(popup);
    return G_SOURCE_REMOVE;
  }

  Json result() {
    std::lock_guard lk(m);
    return report;
  }
};

TEST(SignInWindow, RedirectWithCodeAndStateSignsThePlayerIn) {
  SignInWindowWorld w;
  w.services.add_auth_code("M.C507_BAY.2.U.code+1");
  // Microsoft's page, after the player signed in: a redirect to the desktop address.
  w.services.server().route("GET", std::string(kAuthorizePath), [](const FakeRequest& r) {
    return FakeResponse::redirect(std::string(kRedirect) +
                                  "?code=M.C507_BAY.2.U.code%2B1&state=" + r.param("state").value_or(""));
  });
  w.run();

  Json out = w.result();
  ASSERT_FALSE(out.is_null()) << "the page never reported";
  ASSERT_FALSE(out.contains("crashed")) << out.dump();
  EXPECT_TRUE(out["opened"].is_null());
  ASSERT_TRUE(out["outcome"].contains("success")) << out.dump();
  const Json& account = out["outcome"]["success"];
  EXPECT_EQ(account, (Json{{"uuid", w.services.player_uuid()},
                           {"username", w.services.player_name()},
                           {"mc_expires_at", account["mc_expires_at"]}}));
  EXPECT_EQ(out["accounts"]["active_uuid"], w.services.player_uuid());
  EXPECT_EQ(out["accounts"]["accounts"].size(), 1u);

  // The authorize address as the pop-up opened it, with a fresh state.
  auto authorize = w.services.requests_to(kAuthorizePath);
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_EQ(authorize[0].param("client_id"), "00000000402b5328");
  EXPECT_EQ(authorize[0].param("response_type"), "code");
  EXPECT_EQ(authorize[0].param("redirect_uri"), kRedirect);
  EXPECT_EQ(authorize[0].param("scope"), "service::user.auth.xboxlive.com::MBI_SSL");
  EXPECT_EQ(authorize[0].param("prompt"), "select_account");
  EXPECT_EQ(authorize[0].param("state").value_or("").size(), 32u);

  // The code reached the grant decoded, with the redirect address.
  auto grants = w.services.requests_to(testing::FakeAuthServices::kTokenPath);
  ASSERT_EQ(grants.size(), 1u);
  auto fields = testing::form_fields(grants[0].body);
  EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"code", "M.C507_BAY.2.U.code+1"}));
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"redirect_uri", kRedirect}));

  // Stored: accounts.json and the credential store.
  auto stored = load_accounts_sync(w.root);
  ASSERT_TRUE(stored) << display_app_error(stored.error());
  ASSERT_EQ(stored->accounts.size(), 1u);
  EXPECT_EQ(stored->accounts[0].uuid, w.services.player_uuid());
  EXPECT_EQ(stored->accounts[0].mc_access_token, w.services.last_mc_access_token());
  EXPECT_EQ(stored->active_uuid, w.services.player_uuid());
}

// The pop-up's page has no bridge; a redirect that does not carry this sign-in's state is refused
// before any code is redeemed.
TEST(SignInWindow, RedirectWithAnotherStateIsAnError) {
  SignInWindowWorld w;
  w.services.add_auth_code("good-code");
  w.services.server().route("GET", std::string(kAuthorizePath),
                            [](const FakeRequest&) {
                              return FakeResponse::bytes(std::string(R"(<!doctype html><html><body><script>
      const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarn;
      fetch('/probe?bridge=' + typeof window.__QUARN_BRIDGE__ + '&channel=' + typeof channel).finally(() => {
        location.href = ')") + kRedirect + R"(?code=good-code&state=ffffffffffffffffffffffffffffffff';
      });
    </script></body></html>)",
                                                         "text/html");
                            });
  w.services.server().route("GET", "/probe", [](const FakeRequest&) { return FakeResponse::text("ok"); });
  w.run();

  Json out = w.result();
  ASSERT_FALSE(out.is_null()) << "the page never reported";
  EXPECT_EQ(out["outcome"],
            (Json{{"error", "state mismatch in sign-in redirect"}, {"failure", {{"kind", "sign_in_failed"}}}}));
  EXPECT_EQ(w.services.count(testing::FakeAuthServices::kTokenPath), 0u);
  EXPECT_TRUE(out["accounts"]["accounts"].empty());
  auto probe = w.services.requests_to("/probe");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].param("bridge"), "undefined");
  EXPECT_EQ(probe[0].param("channel"), "undefined");
}

// The player declines the consent screen: the service redirects with its "access_denied", which
// reaches the page as a declined sign-in, not as the service's English code alone.
TEST(SignInWindow, ADeclinedConsentIsADeclinedSignIn) {
  SignInWindowWorld w;
  w.services.server().route("GET", std::string(kAuthorizePath), [](const FakeRequest&) {
    return FakeResponse::bytes(std::string(R"(<!doctype html><html><body><script>
      const state = new URLSearchParams(location.search).get('state');
      location.href = ')") + kRedirect +
                                   R"(?error=access_denied&error_description=The+user+has+denied+access&state=' + state;
    </script></body></html>)",
                               "text/html");
  });
  w.run();

  Json out = w.result();
  ASSERT_FALSE(out.is_null()) << "the page never reported";
  EXPECT_EQ(out["outcome"], (Json{{"error", "access_denied"}, {"failure", {{"kind", "sign_in_declined"}}}}));
  EXPECT_EQ(w.services.count(testing::FakeAuthServices::kTokenPath), 0u);
  EXPECT_TRUE(out["accounts"]["accounts"].empty());
}

// A pop-up that the player closes ends the pending sign-in, so the page never waits forever; it
// is the player's cancel, not a failure.
TEST(SignInWindow, ClosingThePopUpByHandCancelsTheSignIn) {
  SignInWindowWorld w;
  w.close_by_hand = true;
  w.services.server().route("GET", std::string(kAuthorizePath), [](const FakeRequest&) {
    return FakeResponse::bytes("<!doctype html><p>Anmelden</p>", "text/html");
  });
  w.run();

  Json out = w.result();
  ASSERT_FALSE(out.is_null()) << "the page never reported";
  EXPECT_EQ(out["closing"], true);
  EXPECT_EQ(out["outcome"], (Json{{"cancel", nullptr}}));
  EXPECT_TRUE(out["accounts"]["accounts"].empty());
  auto marker = test::run_task([](AppState s) -> Task<std::optional<std::string>> {
    auto m = co_await s.pkce_verifier->lock();
    co_return *m;
  }(w.state));
  EXPECT_FALSE(marker);
}

// An origin on loopback where nothing listens any more: a connection to it is refused.
std::string closed_loopback_origin() {
  testing::FakeServer gone;
  return gone.origin();
}

// A sign-in service that cannot be reached ends the sign-in with the failure of a request to it
// (which the page puts into German), never with the web engine's own error page: the pop-up
// closes, and nothing of the sign-in's state goes into the text.
TEST(SignInWindow, UnreachableSignInServiceEndsWithAnHttpFailure) {
  auto dead = closed_loopback_origin();
  SignInWindowWorld w(Json{{"origin_overrides", {{"https://login.live.com", dead}}}});
  w.run();

  Json out = w.result();
  ASSERT_FALSE(out.is_null()) << "the page never reported";
  ASSERT_TRUE(out["outcome"].contains("error")) << out.dump();
  std::string text = out["outcome"]["error"];
  EXPECT_TRUE(text.starts_with("http: error sending request for url (" + dead + "/oauth20_authorize.srf): ")) << text;
  EXPECT_EQ(text.find("state="), std::string::npos) << text;
  // Beside the text, its cause from the web engine's error, for the page's German words.
  EXPECT_EQ(out["outcome"]["failure"]["kind"], "connection_refused") << out.dump();
  EXPECT_EQ(out["outcome"]["failure"]["path"], "/oauth20_authorize.srf") << out.dump();
  // The service as the launcher asked for it, not the loopback stand-in of the override: the page
  // says "Microsoft ist nicht erreichbar".
  EXPECT_EQ(out["outcome"]["failure"]["host"], "login.live.com") << out.dump();
  EXPECT_TRUE(out["accounts"]["accounts"].empty());
  EXPECT_EQ(out["popup_open"], false) << "the pop-up stayed open on the engine's error page";
}

}  // namespace
}  // namespace quarn
