// The end of the web engine at quit. WebKit keeps the page's local storage in its network process
// and writes it to disk there, after a short delay and once more when its last user lets go of
// it. Nothing in WebKitGTK's API says when that write is done; the helper process ends right
// after it. The launcher therefore waits for its WebKit helpers to end before it leaves: only
// then does it give up the data root, so the next launcher never reads (or writes over) storage
// that the last one is still writing, and a player's last settings are on disk when the
// launcher has gone.

#include <glib-unix.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "shell/gtk/gtk_ui.hpp"

namespace quarn::shell::gtk {

namespace {

struct ChildInfo {
  pid_t pid = 0;
  std::string name;
};

// A running process's name and parent from /proc/<pid>/stat ("pid (name) state ppid ..."). The
// name may hold spaces and parentheses, so the fields after it are found from its last ')'.
std::optional<std::pair<std::string, pid_t>> name_and_parent(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const auto name_start = s.find('(');
  const auto name_end = s.rfind(')');
  if (name_start == std::string::npos || name_end == std::string::npos || name_end < name_start ||
      name_end + 4 > s.size())
    return std::nullopt;
  const char state = s[name_end + 2];
  if (state == 'Z' || state == 'X') return std::nullopt;  // already ended
  pid_t parent = 0;
  if (std::from_chars(s.data() + name_end + 4, s.data() + s.size(), parent).ec != std::errc{}) return std::nullopt;
  return std::pair{s.substr(name_start + 1, name_end - name_start - 1), parent};
}

// This process's running children whose program is one of WebKit's helpers (WebKitWebProcess,
// WebKitNetworkProcess, WebKitGPUProcess). A game the launcher started is not among them.
std::vector<ChildInfo> web_engine_helpers() {
  std::vector<ChildInfo> found;
  const pid_t self = getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = path_to_utf8(entry.path().filename());
    pid_t pid = 0;
    if (name.empty() || std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size())
      continue;
    auto stat = name_and_parent(pid);
    if (stat && stat->second == self && stat->first.starts_with("WebKit"))
      found.push_back({pid, std::move(stat->first)});
  }
  return found;
}

struct Waiting {
  int left = 0;
  bool timed_out = false;
};

gboolean on_helper_ended(gint, GIOCondition, gpointer data) {
  --static_cast<Waiting*>(data)->left;
  return G_SOURCE_REMOVE;
}

}  // namespace

void wait_for_web_engine_end(std::chrono::milliseconds limit) {
  // The closed window leaves the screen now, not when the helpers are done.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);

  Waiting waiting;
  std::vector<int> fds;
  std::vector<guint> sources;
  for (const auto& helper : web_engine_helpers()) {
    // Through syscall(): Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, helper.pid, 0));
    if (fd < 0) {
      if (errno != ESRCH)
        log()->warn("cannot watch the web engine's {} ({}): {}", helper.name, helper.pid, std::strerror(errno));
      continue;
    }
    fds.push_back(fd);
    // A pidfd turns readable when its process has ended.
    sources.push_back(g_unix_fd_add(fd, G_IO_IN, on_helper_ended, &waiting));
    ++waiting.left;
  }
  if (waiting.left > 0) {
    guint timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        +[](gpointer data) -> gboolean {
          static_cast<Waiting*>(data)->timed_out = true;
          return G_SOURCE_REMOVE;
        },
        &waiting);
    // The engine's own teardown runs on this loop too, so it keeps turning while we wait.
    while (waiting.left > 0 && !waiting.timed_out) g_main_context_iteration(nullptr, TRUE);
    if (waiting.timed_out) {
      log()->warn("{} web engine process(es) still running {} ms after the window closed; leaving anyway", waiting.left,
                  limit.count());
    } else {
      g_source_remove(timer);
    }
    for (guint source : sources) {
      if (GSource* s = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(s);
    }
  }
  for (int fd : fds) close(fd);
}

}  // namespace quarn::shell::gtk
