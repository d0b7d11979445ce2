#pragma once
// Shared reading of the sign-in services' answers.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"

namespace quarn::ms {

// "401 Unauthorized", "599 <unknown status code>".
std::string http_status_text(long status);

// A JSON reader's message without the excerpt of the input that some parse errors quote: the
// input may be a token.
std::string without_excerpt(std::string message);

// The Http error for an answer that is not the record it should be.
AppError decode_failure(const HttpResponse& response, std::string_view message);

// Parses a body as JSON and reads it with `read`; any failure is decode_failure.
template <class T, class Read>
Result<T> decode_body(const HttpResponse& response, Read read) {
  auto doc = parse_json(response.body);
  if (!doc) return fail(decode_failure(response, doc.error()));
  JsonResult<T> record = read(*doc);
  if (!record) return fail(decode_failure(response, record.error()));
  return std::move(*record);
}

// "a=1&b=2" in application/x-www-form-urlencoded form, pairs in the given order.
std::string form_body(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

}  // namespace quarn::ms
