#pragma once
// What a command can ask of the window host beyond events: further windows that show outside
// pages (the sign-in pop-up). A host without windows (the headless runner) is a plain AppHandle.

#include <functional>
#include <memory>
#include <string>

#include "core/app_handle.hpp"
#include "core/error.hpp"
#include "core/runtime.hpp"

namespace quarn::shell {

struct ExternalWindow {
  std::string label;
  std::string title;
  std::string url;
  int width = 0, height = 0;  // inner size
  // Called on the UI thread with every address the window is about to load, redirects
  // included; false refuses the navigation. Must not block.
  std::function<bool(const std::string& url)> on_navigation;
  // Called on the UI thread when the window goes away by the user's hand (or the page's
  // own window.close()), not when the launcher closes it.
  std::function<void()> on_user_close;
  // Called on the UI thread when a page could not be loaded at all (no connection, a failed TLS
  // handshake), with its address, the web engine's reason and its cause (a network cause of
  // Cause). The window then closes, as when the launcher closes it, instead of showing the
  // engine's own error page (which speaks English).
  std::function<void(const std::string& url, const std::string& reason, Cause cause)> on_load_failed;
};

class WindowHost : public AppHandle {
 public:
  // Opens the window; a window with the same label is closed first. The error is the shell's
  // message.
  virtual Task<Status> open_window(ExternalWindow window) = 0;
  // Closes the window with that label, if there is one; closing the main window ends the
  // event loop. From any thread.
  virtual void close_window(std::string label) = 0;
};

// The window host behind a command's handle, or null when the command runs without windows.
inline std::shared_ptr<WindowHost> window_host_of(const AppHandlePtr& handle) {
  return std::dynamic_pointer_cast<WindowHost>(handle);
}

}  // namespace quarn::shell
