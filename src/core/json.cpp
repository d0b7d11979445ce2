#include "core/json.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

namespace quarn {

namespace {

// Builds an ordered document while refusing (or noting) a key that repeats within one object;
// the library's own DOM parser would silently keep the last value.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  StrictBuilder(const ParseOptions& options, RepeatedKeys* repeats) : options_(options), repeats_(repeats) {}

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t&) override {
    error = "binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t) override { return enter(Json::object()); }
  bool key(string_t& k) override {
    auto& frame = stack_.back();
    pending_is_new_ = frame.keys.insert(k).second;
    if (!pending_is_new_) {
      if (!repeats_) {
        error = fmt::format("duplicate field `{}`", k);
        return false;
      }
      if (std::find(frame.repeated.begin(), frame.repeated.end(), k) == frame.repeated.end())
        frame.repeated.push_back(k);
    }
    pending_key_ = k;
    return true;
  }
  bool end_object() override {
    auto frame = std::move(stack_.back());
    stack_.pop_back();
    if (!frame.repeated.empty()) {
      auto path = path_to_top();
      if (frame.step) path.push_back(*frame.step);
      notes_.push_back({std::move(path), std::move(frame.repeated)});
    }
    return true;
  }
  bool start_array(std::size_t) override { return enter(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep the readable part.
    if (auto pos = what.find("] "); what.starts_with("[json.exception") && pos != std::string::npos)
      what = what.substr(pos + 2);
    error = what;
    return false;
  }

  // Hands the noted repeats to `repeats`, now that no object of the document moves any more.
  void note_repeats() {
    for (auto& n : notes_) {
      const Json* object = &root;
      for (const auto& step : n.path) {
        if (step.is_key)
          object = &*object->find(step.key);
        else
          object = &(*object)[step.index];
      }
      repeats_->note(*object, std::move(n.names));
    }
  }

  Json root;
  std::string error;

 private:
  // Where a container sits in its parent: under a key, or at an index.
  struct Step {
    bool is_key = true;
    std::string key;
    std::size_t index = 0;
  };
  struct Frame {
    Json* value;
    std::optional<Step> step;  // none for the document itself
    std::unordered_set<std::string> keys;
    std::vector<std::string> repeated;
  };
  struct Note {
    std::vector<Step> path;
    std::vector<std::string> names;
  };

  std::vector<Step> path_to_top() const {
    std::vector<Step> path;
    for (const auto& f : stack_)
      if (f.step) path.push_back(*f.step);
    return path;
  }

  // Nothing the launcher reads nests deeply; a bound keeps recursive walks of a hostile
  // document (copies, writers) off the end of the stack.
  bool enter(Json container) {
    if (stack_.size() >= options_.max_depth) {
      error = "recursion limit exceeded";
      return false;
    }
    std::optional<Step> step;
    if (!stack_.empty()) {
      const Json* top = stack_.back().value;
      if (top->is_object())
        step = Step{true, pending_key_, 0};
      else
        step = Step{false, {}, top->size()};
    }
    Json* placed = place(std::move(container));
    stack_.push_back({placed, std::move(step), {}, {}});
    return true;
  }
  bool add(Json v) {
    place(std::move(v));
    return true;
  }
  Json* place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json* top = stack_.back().value;
    if (top->is_object()) {
      if (pending_is_new_) {
        // The frame's key set already knows the key is new: append without the map's own
        // search for it, which would make a large object quadratic to build.
        auto& entries = static_cast<std::vector<Json::object_t::value_type>&>(top->get_ref<Json::object_t&>());
        entries.emplace_back(std::move(pending_key_), std::move(v));
        return &entries.back().second;
      }
      // A repeated key (where allowed) replaces the earlier value where it stood, and whatever
      // was noted within the earlier value goes with it.
      if (!notes_.empty()) {
        auto prefix = path_to_top();
        prefix.push_back(Step{true, pending_key_, 0});
        std::erase_if(notes_, [&](const Note& n) { return starts_with(n.path, prefix); });
      }
      auto& slot = (*top)[pending_key_];
      slot = std::move(v);
      return &slot;
    }
    top->push_back(std::move(v));
    return &top->back();
  }

  static bool starts_with(const std::vector<Step>& path, const std::vector<Step>& prefix) {
    if (path.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const auto& a = path[i];
      const auto& b = prefix[i];
      if (a.is_key != b.is_key || (a.is_key ? a.key != b.key : a.index != b.index)) return false;
    }
    return true;
  }

  const ParseOptions& options_;
  RepeatedKeys* repeats_;  // null: a repeated key refuses the document
  std::vector<Note> notes_;
  std::vector<Frame> stack_;
  std::string pending_key_;
  bool pending_is_new_ = true;
};

std::string number_text(const Json& v) {
  if (v.is_number_float()) {
    double d = v.get<double>();
    std::string s = fmt::format("{}", d);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
  }
  return v.dump();
}

}  // namespace

std::span<const std::string> RepeatedKeys::in(const Json& object) const {
  if (!object.is_object()) return {};
  auto it = by_object_.find(&object.get_ref<const Json::object_t&>());
  if (it == by_object_.end()) return {};
  return it->second;
}

JsonResult<void> RepeatedKeys::check(const Json& object, std::initializer_list<std::string_view> keys) const {
  for (const auto& k : in(object))
    for (auto key : keys)
      if (k == key) return std::unexpected(fmt::format("duplicate field `{}`", key));
  return {};
}

void RepeatedKeys::note(const Json& object, std::vector<std::string> names) {
  by_object_[&object.get_ref<const Json::object_t&>()] = std::move(names);
}

namespace {

JsonResult<Json> parse_document(std::string_view text, const ParseOptions& options, RepeatedKeys* repeats) {
  if (!options.allow_bom && text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    return std::unexpected(JsonErr("expected value at line 1 column 1 (byte-order mark)"));
  StrictBuilder builder(options, repeats);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    return std::unexpected(JsonErr(ex.what()));
  }
  if (!ok) return std::unexpected(builder.error.empty() ? JsonErr("invalid JSON") : builder.error);
  if (repeats) builder.note_repeats();
  return std::move(builder.root);
}

}  // namespace

const Json* json_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

JsonResult<Json> parse_json(std::string_view text, ParseOptions options) {
  return parse_document(text, options, nullptr);
}

JsonResult<JsonDocument> parse_json_with_repeats(std::string_view text, ParseOptions options) {
  JsonDocument doc;
  auto value = parse_document(text, options, &doc.repeated);
  if (!value) return std::unexpected(std::move(value.error()));
  doc.value = std::move(*value);
  return doc;
}

std::string to_compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", number_text(v));
    case Json::value_t::string:
      return fmt::format("string {}", v.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

JsonResult<std::string> json_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

JsonResult<bool> json_bool(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

namespace {
template <class T>
JsonResult<T> json_unsigned(const Json& v, std::string_view name) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > std::numeric_limits<T>::max())
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, name));
    return static_cast<T>(u);
  }
  if (v.is_number_integer())  // negative: the parser stores non-negative numbers as unsigned
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", v.dump(), name));
  return std::unexpected(invalid_type(v, name));
}
}  // namespace

JsonResult<std::uint32_t> json_u32(const Json& v) { return json_unsigned<std::uint32_t>(v, "u32"); }
JsonResult<std::uint16_t> json_u16(const Json& v) { return json_unsigned<std::uint16_t>(v, "u16"); }
JsonResult<std::uint64_t> json_u64(const Json& v) { return json_unsigned<std::uint64_t>(v, "u64"); }

JsonResult<std::int64_t> json_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", u));
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::unexpected(invalid_type(v, "i64"));
}

JsonResult<std::size_t> json_variant(const Json& v, std::span<const std::string_view> names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) list += ", ";
    list += fmt::format("`{}`", names[i]);
  }
  if (!v.is_string()) return std::unexpected(invalid_type(v, "one of " + list));
  const auto& s = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (s == names[i]) return i;
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", s, list));
}

RecordReader::RecordReader(const Json& value, std::string record_name)
    : value_(value), record_name_(std::move(record_name)) {}

void RecordReader::add(std::string_view key, Presence p, std::function<JsonResult<void>(const Json&)> read,
                       std::function<void()> on_missing) {
  fields_.push_back(Field{std::string(key), p, std::move(read), std::move(on_missing)});
}

JsonResult<void> RecordReader::finish() {
  if (!value_.is_object()) return std::unexpected(invalid_type(value_, "struct " + record_name_));
  for (const auto& [key, v] : value_.items()) {
    for (auto& f : fields_) {
      if (f.key != key) continue;
      if (f.seen) return std::unexpected(fmt::format("duplicate field `{}`", key));
      f.seen = true;
      if (auto r = f.read(v); !r) return r;
      break;
    }
  }
  for (auto& f : fields_) {
    if (f.seen) continue;
    switch (f.presence) {
      case Presence::Required:
        return std::unexpected(fmt::format("missing field `{}`", f.key));
      case Presence::Optional:
        break;
      case Presence::Defaulted:
        f.on_missing();
        break;
    }
  }
  return {};
}

}  // namespace quarn
