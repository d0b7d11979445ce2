#pragma once
// How a command's result becomes its reply: one compact JSON value, every field of a record
// written in declaration order, an absent optional as null, a command without a result as null.
//
// A result type is written by an overload of `to_reply_json` in namespace quarn, found by
// argument-dependent lookup: a module whose command returns a record of its own declares the
// overload in its commands.hpp, beside its handlers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/request.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

inline Json to_reply_json(const Json& v) { return v; }
inline Json to_reply_json(bool v) { return v; }
inline Json to_reply_json(std::uint64_t v) { return v; }
inline Json to_reply_json(const std::string& v) { return v; }

template <class T>
Json to_reply_json(const std::optional<T>& v) {
  return v ? to_reply_json(*v) : Json(nullptr);
}

template <class T>
Json to_reply_json(const std::vector<T>& v) {
  Json list = Json::array();
  for (const auto& item : v) list.push_back(to_reply_json(item));
  return list;
}

// The reply for a value; a writer that throws gives the "JSON error: " reply.
CommandReply value_reply(const Json& value);
// The reply for a failed command: the error's display text as a JSON string, and its cause.
CommandReply error_reply(const AppError& error);
// A refusal of the command layer itself (an argument, an unknown name): the text as a JSON string,
// with the cause and the name of the command it concerns.
CommandReply refusal_reply(std::string_view text, Cause cause = Cause::Other, std::string_view command = {});

template <class T>
CommandReply encode_reply(const Result<T>& result) {
  if (!result) return error_reply(result.error());
  if constexpr (std::is_void_v<T>) {
    return value_reply(Json(nullptr));
  } else {
    try {
      return value_reply(to_reply_json(*result));
    } catch (const std::exception& ex) {
      return refusal_reply(std::string("JSON error: ") + ex.what());
    }
  }
}

}  // namespace quarn
