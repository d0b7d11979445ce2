#include "commands/results.hpp"

namespace quarn {

CommandReply value_reply(const Json& value) {
  try {
    return {true, to_compact(value)};
  } catch (const std::exception& ex) {
    return refusal_reply(std::string("JSON error: ") + ex.what());
  }
}

CommandReply error_reply(const AppError& error) {
  // An error text can carry bytes of a file name that are not UTF-8; they are replaced, never
  // allowed to make the reply itself fail.
  return {false, app_error_to_json(error).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

CommandReply refusal_reply(std::string_view text) { return {false, to_compact(Json(std::string(text)))}; }

}  // namespace quarn
