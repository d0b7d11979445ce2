// Where the views may go: the main view stays on the app's pages; external windows (the sign-in
// pop-up) load what their navigation hook allows. Link clicks that the link rule sends to the
// system browser leave every view untouched.

#include "core/logging.hpp"
#include "shell/gtk/gtk_ui.hpp"
#include "shell/url_rules.hpp"

namespace quarn::shell::gtk {

namespace {

NavigationClick click_of(WebKitNavigationAction* action, bool new_window) {
  guint mods = webkit_navigation_action_get_modifiers(action);
  return NavigationClick{
      .link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .button = webkit_navigation_action_get_mouse_button(action),
      .ctrl = (mods & GDK_CONTROL_MASK) != 0,
      .shift = (mods & GDK_SHIFT_MASK) != 0,
      .meta = (mods & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
      .alt = (mods & GDK_MOD1_MASK) != 0,
      .new_window = new_window,
  };
}

struct Navigation {
  std::string url;
  NavigationClick click;
};

std::optional<Navigation> navigation_of(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return std::nullopt;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return Navigation{uri ? uri : "", click_of(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)};
}

gboolean on_main_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  auto nav = navigation_of(decision, type);
  if (!nav) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_url(nav->url) &&
      !goes_to_system_browser(nav->click, nav->url)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The main window never leaves the app. A primary click on a link to an outside address opens
  // it in the system browser, whether or not the link asked for a new window.
  const auto& c = nav->click;
  if (c.link_clicked && c.button == 1 && !c.meta && !c.alt && may_open_externally(nav->url))
    open_externally(*ui, nav->url);
  else
    log()->debug("main window: refused navigation to {}", nav->url);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_external_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer data) {
  auto* state = static_cast<ExternalWindowState*>(data);
  auto* ui = static_cast<Ui*>(g_object_get_data(G_OBJECT(state->window), "quarn-ui"));
  auto nav = navigation_of(decision, type);
  if (!nav) return FALSE;
  if (goes_to_system_browser(nav->click, nav->url)) {
    if (ui) open_externally(*ui, nav->url);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // An external window opens no further windows of its own.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && state->on_navigation && state->on_navigation(nav->url))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_external_destroyed(GtkWidget*, gpointer data) {
  auto* state = static_cast<ExternalWindowState*>(data);
  auto* ui = static_cast<Ui*>(g_object_get_data(G_OBJECT(state->window), "quarn-ui"));
  if (ui) {
    auto it = ui->windows.find(state->label);
    if (it != ui->windows.end() && it->second == state) ui->windows.erase(it);
  }
  if (!state->closed_by_launcher && state->on_user_close) state->on_user_close();
  delete state;
}

// A load that ends because the launcher or its hook stopped it (a refused navigation, the
// caught redirect, a newer load) is no failure.
bool load_was_stopped(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

// Why a page could not be loaded, from the engine's error (its domain and code come from GIO).
Cause load_failure_cause(const GError* error) {
  if (!error) return Cause::NetworkFailed;
  if (error->domain == G_RESOLVER_ERROR) return Cause::HostUnknown;
  if (error->domain == G_TLS_ERROR) return Cause::SecureConnectionFailed;
  if (error->domain != G_IO_ERROR) return Cause::NetworkFailed;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return Cause::ConnectionRefused;
    case G_IO_ERROR_TIMED_OUT:
      return Cause::TimedOut;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return Cause::Unreachable;
    case G_IO_ERROR_CONNECTION_CLOSED:
      return Cause::ConnectionLost;
    default:
      return Cause::NetworkFailed;
  }
}

// Closes a window whose page failed, once the engine is done with the signal that said so, and
// only if it is still open under its label (not closed meanwhile, nor replaced by a newer one).
gboolean close_failed_window(gpointer data) {
  auto* window = static_cast<GtkWidget*>(data);
  if (auto* ui = static_cast<Ui*>(g_object_get_data(G_OBJECT(window), "quarn-ui"))) {
    for (const auto& [label, state] : ui->windows) {
      if (state->window != window) continue;
      close_external_window(*ui, std::string(label));
      break;
    }
  }
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

gboolean on_external_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* state = static_cast<ExternalWindowState*>(data);
  if (load_was_stopped(error)) return FALSE;
  if (state->on_load_failed)
    state->on_load_failed(uri ? uri : "", error && error->message ? error->message : "", load_failure_cause(error));
  g_idle_add(close_failed_window, g_object_ref(state->window));
  return TRUE;  // no error page of the engine's own
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* state = static_cast<ExternalWindowState*>(data);
  gtk_widget_destroy(state->window);
}

}  // namespace

void install_main_navigation(Ui& ui, WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_main_policy), &ui);
}

void open_externally(Ui& ui, const std::string& url) {
  if (!ui.opener_enabled || !may_open_externally(url)) return;
  if (auto opened = ui.opener(url); !opened)
    log()->warn("could not open {}: {}", url, display_app_error(opened.error()));
}

Status open_external_window(Ui& ui, ExternalWindow spec) {
  if (!ui.web_context) return fail(AppError::other(Cause::WindowFailed, "the shell has no web context"));
  close_external_window(ui, spec.label);

  auto* state = new ExternalWindowState{
      .label = spec.label,
      .window = gtk_window_new(GTK_WINDOW_TOPLEVEL),
      .on_navigation = std::move(spec.on_navigation),
      .on_user_close = std::move(spec.on_user_close),
      .on_load_failed = std::move(spec.on_load_failed),
  };
  GtkWidget* window = state->window;
  g_object_set_data(G_OBJECT(window), "quarn-ui", &ui);
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);

  // A content manager of its own: no bridge, no injected script.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ui.web_context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_external_policy), state);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_external_load_failed), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_external_destroyed), state);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  ui.windows[spec.label] = state;

  webkit_web_view_load_uri(view, spec.url.c_str());
  gtk_widget_show_all(window);
  return {};
}

void close_external_window(Ui& ui, const std::string& label) {
  auto it = ui.windows.find(label);
  if (it == ui.windows.end()) return;
  it->second->closed_by_launcher = true;
  gtk_widget_destroy(it->second->window);  // the destroy handler forgets it
}

}  // namespace quarn::shell::gtk
