// The page bridge in a real WebKitGTK window: a test page in the main window calls commands,
// listens for events pushed from another thread, and tries the URL opener; it reports what it
// saw through the bridge itself.

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "shell/shell.hpp"
#include "shell/window_host.hpp"
#include "support/temp_dir.hpp"
#include "window_support.hpp"

namespace quarn {
namespace {

constexpr const char* kIndex = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/test.js"></script></head><body>bridge test</body></html>)";

constexpr const char* kTestScript = R"JS(
(async () => {
  const out = {};
  const b = window.__QUARN_BRIDGE__;
  out.keys = Object.keys(b).sort();
  out.echo = await b.invoke('echo', { text: 'Grüße', n: 3, list: [1, null] });
  out.noArgs = await b.invoke('echo');
  try { await b.invoke('fail', {}); } catch (e) { out.failure = e; }
  try { await b.invoke('nope', {}); } catch (e) { out.unknown = e; }
  out.requested = await b.request('fail', {});
  out.requestedUnknown = await b.request('nope', {});
  out.requestedEcho = await b.request('echo', { a: 1 });

  const lines = [];
  const stop = await b.listen('game:log', (e) => lines.push(e));
  const firstAuth = new Promise((resolve) => b.listen('auth:success', (e) => resolve(e)));
  await b.invoke('emit_from_thread', { lines: 3 });
  out.auth = await firstAuth;
  out.lines = lines.map((e) => [e.event, e.payload.line]);

  stop();
  const secondAuth = new Promise((resolve) => b.listen('auth:success', resolve));
  await b.invoke('emit_from_thread', { lines: 2 });
  await secondAuth;
  out.linesAfterUnlisten = lines.length;

  try { await b.openUrl('file:///etc/passwd'); out.fileOpened = true; } catch (e) { out.fileRefused = e; }
  try { await b.openUrl('javascript:alert(1)'); out.jsOpened = true; } catch (e) { out.jsRefused = e; }
  out.httpsOpened = await b.openUrl('https://example.org/hilfe?a=1').then(() => true, (e) => e);
  out.mailOpened = await b.openUrl('mailto:team@example.org').then(() => true, (e) => e);

  try { window.__QUARN_BRIDGE__ = null; } catch (e) {}
  try { b.invoke = null; } catch (e) {}
  out.bridgeKept = typeof window.__QUARN_BRIDGE__.invoke;

  // The channel offers nothing but the bridge's own operations: no window control.
  const raw = JSON.parse(await window.webkit.messageHandlers.quarn.postMessage(JSON.stringify({ kind: 'window.close' })));
  out.closeCall = raw;

  // No other origin gets into the page: frames are refused by the content security policy.
  const violation = new Promise((resolve) =>
    document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true }));
  const frame = document.createElement('iframe');
  frame.src = 'https://example.org/';
  document.body.appendChild(frame);
  out.frameBlockedBy = await violation;

  // Scripts come only from the app itself.
  const inline = document.createElement('script');
  inline.textContent = 'window.inlineRan = true;';
  document.head.appendChild(inline);
  out.inlineRan = window.inlineRan === true;

  // The page files are served with their types; nothing outside the table is reachable.
  const page = await fetch('/test.js');
  out.scriptType = page.headers.get('content-type');
  out.csp = page.headers.get('content-security-policy') !== null;
  out.traversal = (await fetch('/assets/../../../etc/passwd').catch(() => ({ status: 'failed' }))).status;
  out.missing = (await fetch('/nothing-here.js')).status;

  await b.invoke('report', out);
})().catch((e) => window.__QUARN_BRIDGE__.invoke('report', { crashed: String(e) }));
)JS";

TEST(BridgeWindow, PageCallsCommandsReceivesEventsAndIsRefusedForOtherSchemes) {
  test::TempDir dir;
  auto state = test::run_task(AppState::create(dir.path()));
  ASSERT_TRUE(state) << state.error();

  std::mutex m;
  Json report;
  std::vector<std::string> opened;

  shell::Builder builder;
  builder.plugin(shell::Plugin::opener).plugin(shell::Plugin::dialog).plugin(shell::Plugin::shell).manage(*state);
  builder.url_opener([&](const std::string& url) -> Status {
    std::lock_guard lk(m);
    opened.push_back(url);
    return {};
  });
  builder.invoke_handler([&](const AppState&, shell::PageCall call) {
    if (call.command == "echo") {
      call.reply(true, to_compact(call.args));
    } else if (call.command == "fail") {
      call.reply(false, to_compact(Json("instance not found: x")), R"({"kind":"instance_not_found","subject":"x"})");
    } else if (call.command == "emit_from_thread") {
      int lines = call.args.value("lines", 0);
      // Events come from a worker thread, as the commands send them.
      std::thread([handle = call.handle, lines] {
        for (int i = 0; i < lines; ++i)
          handle->emit("game:log", Json{{"instance_id", "a"}, {"line", "Zeile " + std::to_string(i)}});
        handle->emit("auth:success",
                     Json{{"uuid", "u-1"}, {"username", "Steve"}, {"mc_expires_at", "2030-01-01T00:00:00Z"}});
      }).detach();
      call.reply(true, "null");
    } else if (call.command == "report") {
      {
        std::lock_guard lk(m);
        report = call.args;
      }
      call.reply(true, "null");
      shell::window_host_of(call.handle)->close_window("main");
    } else {
      call.reply(false, to_compact(Json("Command " + call.command + " not found")));
    }
  });

  test::TestPages pages({{"/index.html", kIndex}, {"/test.js", kTestScript}});
  test::run_shell_with_limit(builder, test::context_with(pages));

  std::lock_guard lk(m);
  ASSERT_FALSE(report.is_null()) << "the page never reported";
  ASSERT_FALSE(report.contains("crashed")) << report.dump();
  EXPECT_EQ(report["keys"], Json::parse(R"(["invoke","listen","openUrl","request","unlisten"])"));
  EXPECT_EQ(report["echo"], Json::parse(R"({"text":"Grüße","n":3,"list":[1,null]})"));
  EXPECT_EQ(report["noArgs"], Json::object());
  EXPECT_EQ(report["failure"], "instance not found: x");
  EXPECT_EQ(report["unknown"], "Command nope not found");
  // The whole answer, with the failure's cause beside its text where the command gave one.
  EXPECT_EQ(
      report["requested"],
      Json::parse(
          R"({"ok":false,"value":"instance not found: x","failure":{"kind":"instance_not_found","subject":"x"}})"));
  EXPECT_EQ(report["requestedUnknown"], Json::parse(R"({"ok":false,"value":"Command nope not found"})"));
  EXPECT_EQ(report["requestedEcho"], Json::parse(R"({"ok":true,"value":{"a":1}})"));

  EXPECT_EQ(report["auth"]["event"], "auth:success");
  EXPECT_EQ(report["auth"]["payload"]["username"], "Steve");
  EXPECT_EQ(report["lines"], Json::parse(R"([["game:log","Zeile 0"],["game:log","Zeile 1"],["game:log","Zeile 2"]])"));
  EXPECT_EQ(report["linesAfterUnlisten"], 3);

  EXPECT_EQ(report["fileRefused"], "not allowed to open this address: file:///etc/passwd");
  EXPECT_FALSE(report.contains("fileOpened"));
  EXPECT_TRUE(report.contains("jsRefused"));
  EXPECT_EQ(report["httpsOpened"], true);
  EXPECT_EQ(report["mailOpened"], true);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/hilfe?a=1", "mailto:team@example.org"}));

  EXPECT_EQ(report["bridgeKept"], "function");
  EXPECT_EQ(report["closeCall"], Json::parse(R"({"ok":false,"value":"unknown bridge operation: window.close"})"));
  EXPECT_EQ(report["frameBlockedBy"], "frame-src");
  EXPECT_EQ(report["inlineRan"], false);
  EXPECT_EQ(report["scriptType"], "text/javascript; charset=utf-8");
  EXPECT_EQ(report["csp"], true);
  EXPECT_EQ(report["missing"], 404);
  EXPECT_NE(report["traversal"], 200);
}

}  // namespace
}  // namespace quarn
