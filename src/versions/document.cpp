#include "versions/document.hpp"

#include <vector>

#include <fmt/format.h>

namespace quarn::versions_detail {

namespace {

const std::string& kRepeatedKeys = kRepeatedKeysMarker;
constexpr char kPathSep = '\x1f';

}  // namespace

// Published documents nest a handful of levels; the values are later copied and dropped
// recursively, so a document nested without end is refused before it exhausts the stack.
JsonResult<Json> parse_published_json(std::string_view text) {
  return parse_json(text, {.allow_repeated_keys = true, .max_depth = 128});
}

JsonResult<void> check_repeats(const Json& object, std::initializer_list<std::string_view> names) {
  if (!object.is_object()) return {};
  auto it = object.find(kRepeatedKeys);
  if (it == object.end()) return {};
  for (const auto& k : *it)
    for (auto name : names)
      if (k.get_ref<const std::string&>() == name) return std::unexpected(fmt::format("duplicate field `{}`", name));
  return {};
}

Json plain_value(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [k, v] : value.items())
      if (k != kRepeatedKeys) out[k] = plain_value(v);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(plain_value(v));
    return out;
  }
  return value;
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
