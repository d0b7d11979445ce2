#include <algorithm>

#include "platform/url_opener.hpp"
#include "shell/shell.hpp"

namespace quarn::shell {

Builder& Builder::plugin(Plugin plugin) {
  if (!has(plugin)) plugins_.push_back(plugin);
  return *this;
}

Builder& Builder::manage(AppState state) {
  state_ = std::move(state);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::url_opener(UrlOpener opener) {
  opener_ = std::move(opener);
  return *this;
}

bool Builder::has(Plugin p) const { return std::find(plugins_.begin(), plugins_.end(), p) != plugins_.end(); }

}  // namespace quarn::shell
