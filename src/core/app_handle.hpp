#pragma once
// What a command gets from its host (the window, or the headless runner): a way to push events
// to the page. Commands that emit events or open windows take one.

#include <memory>
#include <string_view>

#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends the event to the page from any thread; false when it cannot be delivered.
  virtual bool emit(std::string_view event, const Json& payload) = 0;
  // Sends a failure: the payload is its display text; a host that can also hands the page its
  // cause (failure_to_json) beside the payload.
  virtual bool emit_failure(std::string_view event, const AppError& error) {
    return emit(event, Json(display_app_error(error)));
  }
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace quarn
