#pragma once
// Reading the game's published JSON documents (version manifest, version descriptions).
// Unlike the launcher's own files, these may repeat a key that no record names (the later value
// wins, also inside free-form maps); a key that a record names may appear only once, which each
// record checks with `check_repeats` against the repeats noted beside the document. Refusals say
// where in the document they happened ("missing field `size` at libraries[3].downloads.artifact").

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace quarn::versions_detail {

JsonResult<JsonDocument> parse_published_json(std::string_view text);

// "duplicate field `k`" when one of `names` was given twice in `object`.
JsonResult<void> check_repeats(const RepeatedKeys& repeats, const Json& object,
                               std::initializer_list<std::string_view> names);

// A record reader that needs the document's repeats, as a field converter.
template <class T>
Converter<T> with(const RepeatedKeys& repeats, JsonResult<T> (*read)(const RepeatedKeys&, const Json&)) {
  return [&repeats, read](const Json& v) { return read(repeats, v); };
}

// Refusal texts carry their location separately until the whole document has failed.
JsonErr nest(const JsonErr& err, std::string_view segment);  // segment: "key" or "[3]"
JsonErr located(const JsonErr& err);                         // "<message> at <path>"

// A field converter that adds the field's key to the location of its refusals.
template <class T>
Converter<T> at_key(std::string_view key, Converter<T> conv) {
  return [key = std::string(key), conv](const Json& v) -> JsonResult<T> {
    auto r = conv(v);
    if (!r) return std::unexpected(nest(r.error(), key));
    return r;
  };
}

template <class T>
Converter<std::vector<T>> list_of(Converter<T> item) {
  return [item](const Json& v) -> JsonResult<std::vector<T>> {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto r = item(v[i]);
      if (!r) return std::unexpected(nest(r.error(), "[" + std::to_string(i) + "]"));
      out.push_back(std::move(*r));
    }
    return out;
  };
}

}  // namespace quarn::versions_detail
