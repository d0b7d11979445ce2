#include "versions/document.hpp"

#include <vector>

#include <fmt/format.h>

namespace quarn::versions_detail {

namespace {

constexpr char kPathSep = '\x1f';

}  // namespace

// Published documents nest a handful of levels; the values are later copied and dropped
// recursively, so a document nested without end is refused before it exhausts the stack.
JsonResult<JsonDocument> parse_published_json(std::string_view text) {
  return parse_json_with_repeats(text, {.max_depth = 128});
}

JsonResult<void> check_repeats(const RepeatedKeys& repeats, const Json& object,
                               std::initializer_list<std::string_view> names) {
  return repeats.check(object, names);
}

JsonErr nest(const JsonErr& err, std::string_view segment) {
  auto sep = err.find(kPathSep);
  std::string message = sep == std::string::npos ? err : err.substr(0, sep);
  std::string path = sep == std::string::npos ? "" : err.substr(sep + 1);
  std::string joined(segment);
  if (!path.empty()) joined += path.front() == '[' ? path : "." + path;
  return message + kPathSep + joined;
}

JsonErr located(const JsonErr& err) {
  auto sep = err.find(kPathSep);
  if (sep == std::string::npos) return err;
  return err.substr(0, sep) + " at " + err.substr(sep + 1);
}

}  // namespace quarn::versions_detail
