#pragma once
// The desktop shell: one native main window whose web view shows the embedded page, a bridge
// between that page and the command handler, native message dialogs, the URL opener, and
// further windows for outside pages (the sign-in pop-up). This header is the whole interface;
// each backend (WebKitGTK here) implements Builder::run in files of its own.

#include <concepts>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "shell/embedded_files.hpp"

namespace quarn::shell {

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string unit_name;  // also the stem of the executable's name
};

struct WindowSettings {
  std::string label;
  std::string url;  // a page file, e.g. "index.html"
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

// Everything about the program that is fixed when it is built.
struct AppContext {
  PackageInfo package;
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowSettings main_window;
  std::span<const EmbeddedFile> page_files;
  std::span<const EmbeddedIcon> icons;
  // Sent with every page file: scripts only from the app itself; data from anywhere, since
  // the page reads outside services directly.
  std::string content_security_policy;
};

// The launcher's context: the main window's settings, the embedded page files and icons.
AppContext build_app_context();

// Shell facilities that the launcher switches on.
enum class Plugin {
  // Opening addresses with the system's handler: the page's openUrl, and the link
  // interception in every window (see url_rules.hpp).
  opener,
  // Native message dialogs for the page's alert and confirm.
  dialog,
  // Starting outside programs; the page is offered nothing of it.
  shell,
};

// The answer to one command call: the result's JSON text, or (ok = false) a JSON string holding
// the error text that the page's call is rejected with, and beside it the failure's cause as a
// JSON object ({"kind": …}; empty when there is none).
class PageReply {
 public:
  using Fn = std::move_only_function<void(bool ok, std::string json, std::string failure)>;
  template <class F>
    requires std::invocable<F&, bool, std::string, std::string>
  PageReply(F fn) : fn_(std::move(fn)) {}  // NOLINT(google-explicit-constructor): any such function is a reply
  void operator()(bool ok, std::string json) { fn_(ok, std::move(json), {}); }
  void operator()(bool ok, std::string json, std::string failure) { fn_(ok, std::move(json), std::move(failure)); }

 private:
  Fn fn_;
};

// One command call from the page.
struct PageCall {
  std::string command;
  Json args;
  // How the command reaches the window again (events, pop-up windows).
  AppHandlePtr handle;
  // Called exactly once, from any thread.
  PageReply reply;
};

using CommandHandler = std::function<void(const AppState&, PageCall)>;

// Opens an address with the system's handler; the default is the platform's.
using UrlOpener = std::function<Status(const std::string& url)>;

// Settles how the web engine draws before any thread or web process exists; the launcher's entry
// calls it first. Here: web content is painted on the CPU (compositing, and with it WebGL, stays
// on the GPU), which keeps the web process small while the game runs beside the launcher. An
// engine setting already present in the environment is left as it is.
void prepare_web_engine();

// Shows a native message box with one button and waits until it is closed; for start-up, before
// any window exists. The text also goes to standard error, which is all that happens when no
// display can be reached.
void show_start_notice(const std::string& title, const std::string& text);

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  // The state that every command handler receives; the shell keeps it until the process ends.
  Builder& manage(AppState state);
  Builder& invoke_handler(CommandHandler handler);
  Builder& url_opener(UrlOpener opener);

  // Opens the main window and runs the event loop on the calling thread until the main window
  // is closed (or the process is asked to end). The error is the shell's diagnostic text.
  std::expected<void, std::string> run(AppContext context);

 private:
  bool has(Plugin p) const;

  std::vector<Plugin> plugins_;
  std::optional<AppState> state_;
  CommandHandler handler_;
  UrlOpener opener_;
};

}  // namespace quarn::shell
