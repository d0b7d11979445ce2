#include "commands/results.hpp"

namespace quarn {

CommandReply value_reply(const Json& value) {
  try {
    return {true, to_compact(value)};
  } catch (const std::exception& ex) {
    return refusal_reply(std::string("JSON error: ") + ex.what(), Cause::LauncherFault);
  }
}

CommandReply error_reply(const AppError& error) {
  // An error text or a path can carry bytes of a file name that are not UTF-8; to_compact
  // replaces them, so they never make the reply itself fail.
  return {false, to_compact(Json(display_app_error(error))), to_compact(failure_to_json(error))};
}

CommandReply refusal_reply(std::string_view text, Cause cause, std::string_view command) {
  return error_reply(AppError::other(cause, std::string(text), std::string(command)));
}

}  // namespace quarn
