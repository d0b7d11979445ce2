#pragma once
// Internal to the WebKitGTK backend: the state that lives on the UI thread while the event loop
// runs, and the pieces that the backend's files share. Every function here runs on the UI
// thread unless it says otherwise.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/page_files.hpp"
#include "shell/shell.hpp"
#include "shell/window_host.hpp"

namespace quarn::shell::gtk {

// Runs `fn` on the UI thread's event loop. Callable from any thread; never runs `fn` inline.
void run_on_ui(std::move_only_function<void()> fn);

struct ExternalWindowState {
  std::string label;
  GtkWidget* window = nullptr;
  std::function<bool(const std::string&)> on_navigation;
  std::function<void()> on_user_close;
  std::function<void(const std::string&, const std::string&, Cause)> on_load_failed;
  bool closed_by_launcher = false;
};

class GtkHost;

struct Ui {
  explicit Ui(AppContext c) : context(std::move(c)), files(context.page_files) {}

  AppContext context;
  PageFiles files;
  AppState state;
  CommandHandler handler;
  UrlOpener opener;
  bool opener_enabled = false;
  bool dialogs_enabled = false;
  bool automation = false;

  // Read by emit() on the commands' threads.
  std::atomic<bool> alive{true};
  WebKitWebContext* web_context = nullptr;
  GtkWidget* main_window = nullptr;
  WebKitWebView* main_view = nullptr;
  std::map<std::string, ExternalWindowState*> windows;
  std::weak_ptr<GtkHost> host;
};

// The handle that commands get: events to the main page and the external windows.
class GtkHost final : public WindowHost {
 public:
  explicit GtkHost(std::shared_ptr<Ui> ui) : ui_(std::move(ui)) {}
  bool emit(std::string_view event, const Json& payload) override;
  bool emit_failure(std::string_view event, const AppError& error) override;
  Task<Status> open_window(ExternalWindow window) override;
  void close_window(std::string label) override;

 private:
  std::shared_ptr<Ui> ui_;
};

// The page files under the app scheme, with the content security policy.
void register_app_scheme(Ui& ui);

// The bridge: the injected script and the message channel of the main view's page.
void install_bridge(Ui& ui, WebKitUserContentManager* content);

// The start report (QUARN_REPORT_PAGE_SHOWN=1): one stderr line once the page has drawn its
// first page. Off, and nothing installed, unless asked for.
bool page_shown_report_requested();
void install_page_shown_report(WebKitUserContentManager* content);

// Native alert and confirm for the main view.
void install_dialogs(Ui& ui, WebKitWebView* view);

// The main view never leaves the app; link clicks to outside addresses go to the system.
void install_main_navigation(Ui& ui, WebKitWebView* view);

Status open_external_window(Ui& ui, ExternalWindow spec);
void close_external_window(Ui& ui, const std::string& label);

// After the web views and the web context are gone: waits, while the event loop turns, until
// WebKit's helper processes have ended (they write the page's storage on their way out), at most
// `limit`.
void wait_for_web_engine_end(std::chrono::milliseconds limit);

// Hands the address to the system's handler when the opener is on; failures are logged only.
void open_externally(Ui& ui, const std::string& url);

}  // namespace quarn::shell::gtk
