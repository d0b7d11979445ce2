#pragma once
// How a command's result becomes its reply: one compact JSON value, every field of a record
// written in declaration order, an absent optional as null, a command without a result as null.
//
// A result type is written by an overload of `to_reply_json` in namespace quarn, found by
// argument-dependent lookup; a subsystem whose command returns a record of its own adds the
// overload next to that record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "auth/store/account_store.hpp"
#include "commands/request.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "instance/instance.hpp"
#include "settings/settings.hpp"

namespace quarn {

// The records that the command layer writes for results built elsewhere. A nested record that
// another subsystem owns is carried as the JSON its own writer made.

struct GpuInfo {
  std::string vendor;
  std::string name;
  bool supports_mesh_shaders = false;
};

struct LagFixResult {
  std::vector<std::string> installed;
  std::vector<std::string> already_present;
  std::vector<std::string> skipped;
  std::vector<std::string> errors;
};

struct PvpBoostResult {
  std::vector<std::string> disabled;
  std::vector<std::string> enabled;
};

struct RevertUltraBoostResult {
  bool sodium_deleted = false;
  bool options_reset = false;
  bool gpu_registry_removed = false;
};

struct HardcoreInstallResult {
  std::string instance_id;
  std::vector<std::string> installed;
  std::uint64_t already = 0;
  std::vector<std::string> disabled;
  std::vector<std::string> errors;
};

struct MegaBoostResult {
  GpuInfo gpu;
  Json fps_mods = Json::object();     // a ModrinthInstallReport
  bool nvidium_installed = false;
  Json ultra_boost = Json::object();  // an UltraBoostResult
};

struct UpdateInfo {
  std::string current_version;
  std::string latest_version;
  std::string download_url;
  std::optional<std::string> notes;
  bool update_available = false;
};

inline Json to_reply_json(const Json& v) { return v; }
inline Json to_reply_json(bool v) { return v; }
inline Json to_reply_json(std::uint64_t v) { return v; }
inline Json to_reply_json(const std::string& v) { return v; }
Json to_reply_json(const Instance& v);
Json to_reply_json(const AppSettings& v);
Json to_reply_json(const AccountStore& v);
Json to_reply_json(const GpuInfo& v);
Json to_reply_json(const LagFixResult& v);
Json to_reply_json(const PvpBoostResult& v);
Json to_reply_json(const RevertUltraBoostResult& v);
Json to_reply_json(const HardcoreInstallResult& v);
Json to_reply_json(const MegaBoostResult& v);
Json to_reply_json(const UpdateInfo& v);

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
// The reply for a failed command: the error's display text as a JSON string.
CommandReply error_reply(const AppError& error);
// A refusal of the command layer itself (an argument, an unknown name): the text as a JSON string.
CommandReply refusal_reply(std::string_view text);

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
