#include "versions/document.hpp"

#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace quarn::versions_detail {

namespace {

// Parsed strings are valid UTF-8, so a key holding the byte 0xFF cannot come from a document.
const std::string kRepeatedKeys = "\xff";
constexpr char kPathSep = '\x1f';
// Published documents nest a handful of levels; the values are later copied and dropped
// recursively, so a document nested without end must be refused before it exhausts the stack.
constexpr std::size_t kMaxDepth = 128;

class PublishedBuilder final : public nlohmann::json_sax<Json> {
 public:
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

  bool start_object(std::size_t) override {
    if (too_deep()) return false;
    stack_.push_back({place(Json::object()), {}, {}});
    return true;
  }
  bool key(string_t& k) override {
    auto& frame = stack_.back();
    if (!frame.keys.insert(k).second) {
      bool noted = false;
      for (const auto& r : frame.repeated) noted = noted || r == k;
      if (!noted) frame.repeated.push_back(k);
    }
    pending_key_ = k;
    return true;
  }
  bool end_object() override {
    auto frame = std::move(stack_.back());
    stack_.pop_back();
    if (!frame.repeated.empty()) {
      Json list = Json::array();
      for (auto& k : frame.repeated) list.push_back(std::move(k));
      (*frame.value)[kRepeatedKeys] = std::move(list);
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (too_deep()) return false;
    stack_.push_back({place(Json::array()), {}, {}});
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string what = ex.what();
    if (auto pos = what.find("] "); what.starts_with("[json.exception") && pos != std::string::npos)
      what = what.substr(pos + 2);
    error = what;
    return false;
  }

  Json root;
  std::string error;

 private:
  struct Frame {
    Json* value;
    std::unordered_set<std::string> keys;
    std::vector<std::string> repeated;
  };

  bool too_deep() {
    if (stack_.size() < kMaxDepth) return false;
    error = "recursion limit exceeded";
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
      // A repeated key replaces the earlier value where it stood.
      auto& slot = (*top)[pending_key_];
      slot = std::move(v);
      return &slot;
    }
    top->push_back(std::move(v));
    return &top->back();
  }

  std::vector<Frame> stack_;
  std::string pending_key_;
};

}  // namespace

JsonResult<Json> parse_published_json(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    return std::unexpected(JsonErr("expected value at line 1 column 1 (byte-order mark)"));
  PublishedBuilder builder;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& ex) {
    return std::unexpected(JsonErr(ex.what()));
  }
  if (!ok) return std::unexpected(builder.error.empty() ? JsonErr("invalid JSON") : builder.error);
  return std::move(builder.root);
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
