// The bridge between the main view's page and the launcher: the injected script, the message
// channel that answers invoke and openUrl, and events pushed to the page from any thread.

#include <utility>

#include "core/logging.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/gtk_ui.hpp"
#include "shell/url_rules.hpp"

namespace quarn::shell::gtk {

namespace {

// One message waiting for its answer. Lives on the UI thread; answered exactly once.
class PendingAnswer {
 public:
  PendingAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingAnswer() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  void send(bool ok, const std::string& json, const std::string& failure = {}) {
    std::string text = std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"value\":" + json;
    if (!ok && !failure.empty()) text += ",\"failure\":" + failure;
    text += "}";
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The reply function that a command gets: callable from any thread, hands the answer to the UI
// thread. A reply that is dropped unanswered still settles the page's promise.
class UiReply {
 public:
  explicit UiReply(PendingAnswer* answer) : answer_(answer) {}
  UiReply(UiReply&& o) noexcept : answer_(std::exchange(o.answer_, nullptr)) {}
  UiReply& operator=(UiReply&&) = delete;
  ~UiReply() {
    if (answer_) post(answer_, false, to_compact(Json("the command ended without an answer")));
  }

  void operator()(bool ok, std::string json, std::string failure) {
    if (auto* a = std::exchange(answer_, nullptr)) post(a, ok, std::move(json), std::move(failure));
  }

 private:
  static void post(PendingAnswer* a, bool ok, std::string json, std::string failure = {}) {
    run_on_ui([a, ok, json = std::move(json), failure = std::move(failure)] {
      a->send(ok, json, failure);
      delete a;
    });
  }
  PendingAnswer* answer_;
};

void refuse(PendingAnswer* answer, const std::string& text) {
  answer->send(false, to_compact(Json(text)));
  delete answer;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  auto* answer = new PendingAnswer(reply, jsc_value_get_context(value));

  // The channel exists only in the main view, and that view only ever shows the app's pages;
  // the check stands in case a navigation ever slips through.
  const char* page = ui->main_view ? webkit_web_view_get_uri(ui->main_view) : nullptr;
  if (!ui->alive || !page || !is_app_url(page)) {
    refuse(answer, "calls are accepted only from the launcher's own page");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    refuse(answer, "bridge message must be a JSON text");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  auto message = parse_json(raw ? raw : "");
  g_free(raw);
  if (!message || !message->is_object() || !message->contains("kind") || !(*message)["kind"].is_string()) {
    refuse(answer, "malformed bridge message");
    return TRUE;
  }
  const auto kind = (*message)["kind"].get<std::string>();

  if (kind == "invoke") {
    auto command = message->value("command", Json());
    if (!command.is_string()) {
      refuse(answer, "malformed bridge message");
      return TRUE;
    }
    if (!ui->handler) {
      refuse(answer, "no command handler");
      return TRUE;
    }
    PageCall call{
        .command = command.get<std::string>(),
        .args = message->value("args", Json::object()),
        .handle = ui->host.lock(),
        .reply = UiReply(answer),
    };
    try {
      ui->handler(ui->state, std::move(call));
    } catch (const std::exception& e) {
      // The reply went with the call; the page is answered from its destructor.
      log()->error("command handler failed: {}", e.what());
    }
    return TRUE;
  }

  if (kind == "openUrl") {
    auto url = message->value("url", Json());
    if (!url.is_string()) {
      refuse(answer, "malformed bridge message");
      return TRUE;
    }
    auto address = url.get<std::string>();
    if (!ui->opener_enabled || !may_open_externally(address)) {
      refuse(answer, "not allowed to open this address: " + address);
      return TRUE;
    }
    auto opened = ui->opener(address);
    if (!opened) {
      refuse(answer, display_app_error(opened.error()));
      return TRUE;
    }
    answer->send(true, "null");
    delete answer;
    return TRUE;
  }

  refuse(answer, "unknown bridge operation: " + kind);
  return TRUE;
}

// `failure`: the cause of a failure event as JSON text, or empty.
void deliver_event(WebKitWebView* view, const std::string& event, const std::string& payload,
                   const std::string& failure) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  g_variant_builder_add(&args, "{sv}", "failure", g_variant_new_string(failure.c_str()));
  static const std::string body =
      "const deliver = window." + std::string(kBridgeDeliver) + "; if (deliver) deliver(event, payload, failure);";
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace

void install_bridge(Ui& ui, WebKitUserContentManager* content) {
  std::string channel(kBridgeChannel);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + channel).c_str(), G_CALLBACK(on_bridge_message),
                   &ui);

  // Top frame only, and only on the app's own pages.
  std::string pattern = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  std::string source(bridge_script());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

namespace {

bool emit_to_page(const std::shared_ptr<Ui>& ui, std::string_view event, std::string payload, std::string failure) {
  if (!ui->alive) return false;
  run_on_ui([ui, event = std::string(event), payload = std::move(payload), failure = std::move(failure)] {
    if (!ui->alive || !ui->main_view) return;
    const char* page = webkit_web_view_get_uri(ui->main_view);
    if (!page || !is_app_url(page)) return;
    deliver_event(ui->main_view, event, payload, failure);
  });
  return true;
}

}  // namespace

bool GtkHost::emit(std::string_view event, const Json& payload) {
  return emit_to_page(ui_, event, to_compact(payload), {});
}

bool GtkHost::emit_failure(std::string_view event, const AppError& error) {
  return emit_to_page(ui_, event, to_compact(Json(display_app_error(error))), failure_to_json(error).dump());
}

// Not a coroutine itself: the initiation (and the window it carries) is moved straight into the
// awaitable, never into a coroutine frame.
Task<Status> GtkHost::open_window(ExternalWindow window) {
  auto initiate = [ui = ui_, window = std::move(window)](auto handler) mutable {
    run_on_ui([ui, window = std::move(window), handler = std::move(handler)]() mutable {
      Status result = ui->alive ? open_external_window(*ui, std::move(window))
                                : Status(fail(AppError::other(Cause::WindowFailed, "the window is closing")));
      auto ex = asio::get_associated_executor(handler);
      asio::post(ex, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Status)>(std::move(initiate), asio::use_awaitable);
}

void GtkHost::close_window(std::string label) {
  run_on_ui([ui = ui_, label = std::move(label)] {
    // Closing the main window ends the event loop, as when the player closes it.
    if (label == ui->context.main_window.label) {
      if (ui->main_window) gtk_widget_destroy(ui->main_window);
      return;
    }
    close_external_window(*ui, label);
  });
}

}  // namespace quarn::shell::gtk
