// The start report, for measuring how long the launcher takes to show its page: with
// QUARN_REPORT_PAGE_SHOWN=1 the launcher writes one line "page shown <CLOCK_MONOTONIC
// microseconds>" to stderr when the page has drawn its first page. The page marks that moment
// with the performance mark "first-page-shown"; a script of this report waits for the mark and
// the next two animation frames, then posts on a channel of its own. Without the variable none of
// this exists.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/gtk/gtk_ui.hpp"
#include "shell/url_rules.hpp"

namespace quarn::shell::gtk {

namespace {

constexpr const char* kShownChannel = "quarnShown";

// Two animation frames after the mark: the first frame with the page in it has been drawn.
constexpr const char* kShownScript = R"JS((() => {
  'use strict';
  if (window !== window.top || typeof PerformanceObserver !== 'function') return;
  let seen = false;
  const observer = new PerformanceObserver((list) => {
    if (seen || list.getEntriesByName('first-page-shown', 'mark').length === 0) return;
    seen = true;
    observer.disconnect();
    requestAnimationFrame(() =>
      requestAnimationFrame(() => window.webkit.messageHandlers.quarnShown.postMessage('shown')),
    );
  });
  observer.observe({ type: 'mark', buffered: true });
})();
)JS";

void on_shown(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  auto* reported = static_cast<bool*>(data);
  if (*reported) return;
  *reported = true;
  std::fprintf(stderr, "page shown %lld\n", static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stderr);
}

}  // namespace

bool page_shown_report_requested() {
  const char* v = std::getenv("QUARN_REPORT_PAGE_SHOWN");
  return v && std::strcmp(v, "1") == 0;
}

void install_page_shown_report(WebKitUserContentManager* content) {
  static bool reported = false;
  webkit_user_content_manager_register_script_message_handler(content, kShownChannel);
  g_signal_connect(content, (std::string("script-message-received::") + kShownChannel).c_str(), G_CALLBACK(on_shown),
                   &reported);
  std::string pattern = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(kShownScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace quarn::shell::gtk
