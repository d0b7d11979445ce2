#pragma once
// Strict JSON reading and the record helpers shared by every reader of the launcher's files,
// command arguments and service answers. Documents keep their key order (ordered_json), so
// errors are reported in document order and writers keep declaration order.

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn {

using Json = nlohmann::ordered_json;

// A reader's refusal text, in the wording of a typical JSON record reader
// ("missing field `x`", "invalid type: string \"a\", expected u32", ...).
using JsonErr = std::string;
template <class T>
using JsonResult = std::expected<T, JsonErr>;

struct ParseOptions {
  bool allow_bom = false;  // a UTF-8 byte-order mark is refused unless the caller says otherwise
  std::size_t max_depth = 256;
};

// A text field for a writer: the value, or null when it is absent.
inline Json json_or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// The value of `key` in `object`; none when the key is absent or the value is no object. For
// readers that take what they understand from outside documents and pass over the rest.
const Json* json_member(const Json& object, std::string_view key);

// Parses one whole JSON document: only white space may follow the value, a key given twice in
// one object refuses the document, strings must be valid UTF-8, nesting is bounded.
JsonResult<Json> parse_json(std::string_view text, ParseOptions options = {});

// Which objects of a parsed document repeated which keys. Held beside the document it was parsed
// with, never inside it, so the document holds only what the text held.
class RepeatedKeys {
 public:
  // The names `object` repeated, each once, in the order they first repeated; none for a value
  // that is not an object of this document.
  std::span<const std::string> in(const Json& object) const;
  bool empty() const { return by_object_.empty(); }
  // "duplicate field `k`" when `object` repeated one of the keys a record reads from it.
  JsonResult<void> check(const Json& object, std::initializer_list<std::string_view> keys) const;

  // For the parser, once the document is complete (objects of a map that is still growing are
  // copied to new storage when it does).
  void note(const Json& object, std::vector<std::string> names);

 private:
  // Keyed by the object's own storage, which stays put when the value holding it moves.
  std::unordered_map<const void*, std::vector<std::string>> by_object_;
};

struct JsonDocument {
  Json value;
  RepeatedKeys repeated;
};

// As parse_json, for documents of outside services that may give a key twice in one object: the
// later value wins, in the place of the first, and the repeat is noted beside the document.
JsonResult<JsonDocument> parse_json_with_repeats(std::string_view text, ParseOptions options = {});

// Writers: compact for replies, pretty (two-space indent, no final line break) for files.
std::string to_compact(const Json& value);
std::string to_pretty(const Json& value);

// How a found value is described in refusal texts: `string "x"`, `integer `5``, `map`, ...
std::string describe_json(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);

// Scalar conversions.
JsonResult<std::string> json_string(const Json& v);
JsonResult<bool> json_bool(const Json& v);
JsonResult<std::uint32_t> json_u32(const Json& v);
JsonResult<std::uint16_t> json_u16(const Json& v);
JsonResult<std::uint64_t> json_u64(const Json& v);
JsonResult<std::int64_t> json_i64(const Json& v);

// A name enumeration read from the JSON string of a case name, matched byte for byte.
JsonResult<std::size_t> json_variant(const Json& v, std::span<const std::string_view> names);

template <class T>
using Converter = std::function<JsonResult<T>(const Json&)>;

// Reads a record field by field. Fields are declared in declaration order; entries are then
// converted in document order (the first failure wins), unknown keys are skipped, and missing
// required fields are named in declaration order.
class RecordReader {
 public:
  RecordReader(const Json& value, std::string record_name);

  template <class T>
  RecordReader& required(std::string_view key, T& out, Converter<T> conv) {
    add(key, Presence::Required,
        [&out, conv](const Json& v) -> JsonResult<void> {
          auto r = conv(v);
          if (!r) return std::unexpected(r.error());
          out = std::move(*r);
          return {};
        },
        {});
    return *this;
  }

  // null and a missing key both give no value.
  template <class T>
  RecordReader& optional(std::string_view key, std::optional<T>& out, Converter<T> conv) {
    out.reset();
    add(key, Presence::Optional,
        [&out, conv](const Json& v) -> JsonResult<void> {
          if (v.is_null()) {
            out.reset();
            return {};
          }
          auto r = conv(v);
          if (!r) return std::unexpected(r.error());
          out = std::move(*r);
          return {};
        },
        {});
    return *this;
  }

  // A missing key gives the default; null is converted like any value (and usually refused).
  template <class T>
  RecordReader& defaulted(std::string_view key, T& out, Converter<T> conv, T fallback) {
    add(
        key, Presence::Defaulted,
        [&out, conv](const Json& v) -> JsonResult<void> {
          auto r = conv(v);
          if (!r) return std::unexpected(r.error());
          out = std::move(*r);
          return {};
        },
        [&out, fallback]() { out = fallback; });
    return *this;
  }

  JsonResult<void> finish();

 private:
  enum class Presence { Required, Optional, Defaulted };
  struct Field {
    std::string key;
    Presence presence;
    std::function<JsonResult<void>(const Json&)> read;
    std::function<void()> on_missing;
    bool seen = false;
  };
  void add(std::string_view key, Presence p, std::function<JsonResult<void>(const Json&)> read,
           std::function<void()> on_missing);

  const Json& value_;
  std::string record_name_;
  std::vector<Field> fields_;
};

// Converters for nested values.
template <class T>
Converter<std::vector<T>> json_list(Converter<T> item) {
  return [item](const Json& v) -> JsonResult<std::vector<T>> {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto r = item(e);
      if (!r) return std::unexpected(r.error());
      out.push_back(std::move(*r));
    }
    return out;
  };
}

inline Converter<std::string> as_string() { return json_string; }
inline Converter<bool> as_bool() { return json_bool; }
inline Converter<std::uint32_t> as_u32() { return json_u32; }
inline Converter<std::uint64_t> as_u64() { return json_u64; }
inline Converter<std::int64_t> as_i64() { return json_i64; }

}  // namespace quarn
