#include "handlers/skin.hpp"

#include "skin/skin.hpp"

namespace quarn {

Json to_reply_json(const SkinInfo& skin) {
  Json out = Json::object();
  out["url"] = skin.url;
  out["variant"] = skin.variant;
  return out;
}

Task<Result<std::optional<SkinInfo>>> skin_current(std::string uuid, const AppState& state) {
  auto http = state.http;  // kept alive for the whole request
  co_return co_await fetch_current_skin(*http, std::move(uuid));
}

Task<Status> skin_upload(std::string uuid, std::string variant, std::string png_base64, const AppState& state) {
  auto http = state.http;  // kept alive for the whole request
  co_return co_await upload_skin_for(*http, *state.root, *state.accounts, std::move(uuid), std::move(variant),
                                     std::move(png_base64));
}

Task<Status> skin_reset(std::string uuid, const AppState& state) {
  auto http = state.http;  // kept alive for the whole request
  co_return co_await reset_skin_for(*http, *state.root, *state.accounts, std::move(uuid));
}

}  // namespace quarn
