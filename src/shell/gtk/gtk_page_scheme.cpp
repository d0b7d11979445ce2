// Serves the embedded page files under the app scheme. The scheme is registered as secure (the
// page gets a secure context) and CORS-enabled (the page's module scripts are fetched in CORS
// mode from its own origin).

#include <libsoup/soup.h>

#include "core/logging.hpp"
#include "core/url.hpp"
#include "shell/gtk/gtk_ui.hpp"
#include "shell/url_rules.hpp"

namespace quarn::shell::gtk {

namespace {

void finish(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
            std::string_view content_type, const std::string& csp) {
  auto size = static_cast<gint64>(body.size());
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), body.size()), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto& csp = ui->context.content_security_policy;
  const EmbeddedFile* file = nullptr;
  // The page files are the main window's alone; an external window gets nothing here.
  bool main_view = webkit_uri_scheme_request_get_web_view(request) == ui->main_view;
  if (main_view && uri && is_app_url(uri)) {
    auto parts = parse_url(uri);
    file = ui->files.find(parts->rest.empty() ? "/" : parts->rest);
  }
  if (!file) {
    finish(request, 404, "Not Found", "not found", "text/plain; charset=utf-8", csp);
    return;
  }
  auto body = inflate_page_file(*file);
  if (!body) {
    log()->error("page file {}: {}", file->path, display_app_error(body.error()));
    finish(request, 500, "Internal Server Error", "damaged page file", "text/plain; charset=utf-8", csp);
    return;
  }
  finish(request, 200, "OK", std::move(*body), content_type_for(file->path), csp);
}

}  // namespace

void register_app_scheme(Ui& ui) {
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(ui.web_context, scheme.c_str(), on_app_request, &ui, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ui.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace quarn::shell::gtk
