#pragma once
// What a command gets from its host (the window, or the headless runner): a way to push events
// to the page. Commands that emit events or open windows take one.

#include <memory>
#include <string_view>

#include "core/json.hpp"

namespace quarn {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends the event to the page from any thread; false when it cannot be delivered.
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace quarn
