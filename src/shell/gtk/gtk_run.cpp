// The WebKitGTK backend's entry: GTK, the web context with its storage under the data root, the
// main window and its web view, then the event loop.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <glib-unix.h>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "platform/url_opener.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/gtk_ui.hpp"
#include "shell/url_rules.hpp"

namespace quarn::shell {

namespace gtk {

void run_on_ui(std::move_only_function<void()> fn) {
  using Fn = std::move_only_function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<Fn*>(p))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer p) { delete static_cast<Fn*>(p); });
}

namespace {

// Writing the storage takes a fraction of a second; a disk that is very busy may take longer. A
// helper that hangs does not keep the launcher from leaving. An update's new launcher waits
// longer than this for the data root.
constexpr std::chrono::milliseconds kEngineEndLimit = std::chrono::seconds(10);

// Automation (WebDriver) is for the window tests only and is never on unless asked for.
bool automation_requested() {
  const char* v = std::getenv("QUARN_AUTOMATION");
  return v && std::strcmp(v, "1") == 0;
}

GList* window_icons(const AppContext& context) {
  GList* list = nullptr;
  for (const auto& icon : context.icons) {
    GInputStream* in =
        g_memory_input_stream_new_from_data(icon.png.data(), static_cast<gssize>(icon.png.size()), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
    g_object_unref(in);
    if (pixbuf) list = g_list_append(list, pixbuf);
  }
  return list;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Ui*>(data)->main_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, ui->context.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), ui);
}

gboolean on_terminate_signal(gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  if (ui->main_window) gtk_widget_destroy(ui->main_window);
  return G_SOURCE_CONTINUE;
}

std::string storage_dir(const AppState& state, const char* name) { return path_to_utf8(*state.root / name); }

}  // namespace

}  // namespace gtk

void prepare_web_engine() {
  // With GPU painting every painting thread of the web process keeps a GL context with its own
  // caches: on a software GL driver that is about 100 MiB more for this page, and its first
  // frame takes longer. The page is mostly still (its style sheet turns nearly all animation
  // off), so CPU painting costs it nothing visible.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

std::expected<void, std::string> Builder::run(AppContext context) {
  using namespace gtk;
  if (!state_) return std::unexpected("no application state was handed to the shell");
  if (context.page_files.empty()) return std::unexpected("the application context holds no page files");

  static std::once_flag named;
  std::call_once(named, [&] {
    g_set_prgname(context.package.unit_name.c_str());
    g_set_application_name(context.product_name.c_str());
  });
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialize GTK: cannot open the display");

  auto ui = std::make_shared<Ui>(std::move(context));
  ui->state = *state_;
  ui->handler = handler_;
  ui->opener = opener_ ? opener_ : [](const std::string& url) { return platform::open_url(url); };
  ui->opener_enabled = has(Plugin::opener);
  ui->dialogs_enabled = has(Plugin::dialog);
  ui->automation = automation_requested();
  auto host = std::make_shared<GtkHost>(ui);
  ui->host = host;

  // The page's local storage and caches live with the launcher's other data.
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", storage_dir(ui->state, "webview").c_str(),
                                      "base-cache-directory", storage_dir(ui->state, "webview-cache").c_str(), nullptr);
  ui->web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_app_scheme(*ui);
  if (ui->automation) {
    webkit_web_context_set_automation_allowed(ui->web_context, TRUE);
    g_signal_connect(ui->web_context, "automation-started", G_CALLBACK(on_automation_started), ui.get());
  }

  const auto& win = ui->context.main_window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ui->main_window = window;
  gtk_window_set_title(GTK_WINDOW(window), win.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), win.width, win.height);
  GdkGeometry hints{};
  hints.min_width = win.min_width;
  hints.min_height = win.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (GList* icons = window_icons(ui->context)) {
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    g_list_free_full(icons, g_object_unref);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(*ui, content);
  if (page_shown_report_requested()) install_page_shown_report(content);
  WebKitSettings* settings =
      webkit_settings_new_with_settings("enable-developer-extras", FALSE, "javascript-can-open-windows-automatically",
                                        FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ui->web_context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", ui->automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  ui->main_view = view;
  if (ui->dialogs_enabled) install_dialogs(*ui, view);
  install_main_navigation(*ui, view);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* ui = static_cast<Ui*>(data);
                     ui->main_window = nullptr;
                     ui->main_view = nullptr;
                     gtk_main_quit();
                   }),
                   ui.get());
  guint term_source = g_unix_signal_add(SIGTERM, on_terminate_signal, ui.get());
  guint int_source = g_unix_signal_add(SIGINT, on_terminate_signal, ui.get());

  webkit_web_view_load_uri(view, app_url(win.url).c_str());
  gtk_widget_show_all(window);
  gtk_main();

  g_source_remove(term_source);
  g_source_remove(int_source);
  ui->alive = false;
  for (auto& [label, w] : std::map(ui->windows)) close_external_window(*ui, label);
  // Dropping the context lets the web engine's processes write what they still hold (local
  // storage) and end; the launcher leaves, and lets go of the data root, only after that.
  g_object_unref(ui->web_context);
  ui->web_context = nullptr;
  wait_for_web_engine_end(kEngineEndLimit);
  return {};
}

}  // namespace quarn::shell
