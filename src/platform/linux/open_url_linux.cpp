#include <string>
#include <system_error>
#include <thread>

#include "core/process.hpp"
#include "platform/url_opener.hpp"

namespace quarn::platform {

Status open_url(std::string_view url) {
  ProcessOptions options;
  options.program = "xdg-open";
  options.search_path = true;
  // One argument, never a shell: the address cannot become part of a command.
  options.args = {std::string(url)};
  auto child = Process::spawn(options);
  if (!child) return fail(child.error());
  try {
    // xdg-open may stay until the browser it started exits; a thread of its own reaps it.
    std::thread([process = std::move(*child)]() mutable { (void)process.wait(); }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child stays unreaped until the launcher exits; it was started anyway.
  }
  return {};
}

}  // namespace quarn::platform
