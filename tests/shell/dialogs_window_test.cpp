// The page's alert and confirm as native dialogs in a real window: alert lets the page go on at
// once, confirm holds it until the player answers, and its answer is what the page gets.

#include <mutex>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/app_state.hpp"
#include "shell/shell.hpp"
#include "shell/window_host.hpp"
#include "support/temp_dir.hpp"
#include "window_support.hpp"

namespace quarn {
namespace {

constexpr const char* kIndex = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/test.js"></script></head><body>dialogs</body></html>)";

constexpr const char* kTestScript = R"JS(
(async () => {
  const b = window.__QUARN_BRIDGE__;
  const out = {};
  alert('Hinweis: gespeichert');
  out.wentOnAfterAlert = true;
  out.alertShown = await b.invoke('dialog_shown', { text: 'Hinweis: gespeichert', response: 'ok' });

  await b.invoke('answer_when_shown', { text: 'Modpack entfernen?', response: 'cancel' });
  out.declined = confirm('Modpack entfernen?');
  await b.invoke('answer_when_shown', { text: 'Account entfernen?', response: 'ok' });
  out.agreed = confirm('Account entfernen?');
  await b.invoke('report', out);
})().catch((e) => window.__QUARN_BRIDGE__.invoke('report', { crashed: String(e) }));
)JS";

// The open message dialog showing `text`, if any.
GtkWidget* find_dialog(const std::string& text) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    gchar* shown = nullptr;
    g_object_get(l->data, "text", &shown, nullptr);
    if (shown && text == shown) found = GTK_WIDGET(l->data);
    g_free(shown);
  }
  g_list_free(all);
  return found;
}

struct Answer {
  std::string text;
  int response;
  std::move_only_function<void(bool ok, std::string json)> reply;  // for dialog_shown
  int tries = 0;
};

// Polls on the UI thread until the dialog shows, then answers it as the player would.
gboolean answer_dialog(gpointer data) {
  auto* a = static_cast<Answer*>(data);
  GtkWidget* dialog = find_dialog(a->text);
  if (!dialog && ++a->tries < 200) return G_SOURCE_CONTINUE;
  if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), a->response);
  if (a->reply) a->reply(true, dialog ? "true" : "false");
  delete a;
  return G_SOURCE_REMOVE;
}

TEST(DialogsWindow, AlertDoesNotBlockConfirmReturnsTheAnswer) {
  test::TempDir dir;
  auto state = test::run_task(AppState::create(dir.path()));
  ASSERT_TRUE(state) << state.error();

  std::mutex m;
  Json report;
  shell::Builder builder;
  builder.plugin(shell::Plugin::opener).plugin(shell::Plugin::dialog).plugin(shell::Plugin::shell).manage(*state);
  builder.invoke_handler([&](const AppState&, shell::PageCall call) {
    auto response = call.args.value("response", "") == "ok" ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
    if (call.command == "dialog_shown") {
      // Answered once the check has run on the UI thread.
      g_timeout_add(25, answer_dialog, new Answer{call.args.value("text", ""), response, std::move(call.reply)});
    } else if (call.command == "answer_when_shown") {
      g_timeout_add(25, answer_dialog, new Answer{call.args.value("text", ""), response, nullptr});
      call.reply(true, "null");
    } else if (call.command == "report") {
      {
        std::lock_guard lk(m);
        report = call.args;
      }
      call.reply(true, "null");
      shell::window_host_of(call.handle)->close_window("main");
    } else {
      call.reply(false, "\"unknown\"");
    }
  });

  test::TestPages pages({{"/index.html", kIndex}, {"/test.js", kTestScript}});
  test::run_shell_with_limit(builder, test::context_with(pages));

  std::lock_guard lk(m);
  ASSERT_FALSE(report.is_null()) << "the page never reported";
  ASSERT_FALSE(report.contains("crashed")) << report.dump();
  EXPECT_EQ(report["wentOnAfterAlert"], true);
  EXPECT_EQ(report["alertShown"], true);
  EXPECT_EQ(report["declined"], false);
  EXPECT_EQ(report["agreed"], true);
}

}  // namespace
}  // namespace quarn
