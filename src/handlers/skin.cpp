#include "handlers/skin.hpp"

#include "auth/ms/refresh.hpp"

namespace quarn {

namespace {

// The stored account, renewed when its token has expired; the accounts lock is held only for that.
Task<Result<Account>> fresh_account(const AppState& state, std::string uuid) {
  auto accounts = co_await state.accounts->lock();
  co_return co_await refresh_account(*state.root, *accounts, std::move(uuid), state.http->config());
}

}  // namespace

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
  auto account = co_await fresh_account(state, std::move(uuid));
  if (!account) co_return fail(account.error());
  auto http = state.http;
  co_return co_await upload_skin(*http, std::move(*account), std::move(variant), std::move(png_base64));
}

Task<Status> skin_reset(std::string uuid, const AppState& state) {
  auto account = co_await fresh_account(state, std::move(uuid));
  if (!account) co_return fail(account.error());
  auto http = state.http;
  co_return co_await reset_skin(*http, std::move(*account));
}

}  // namespace quarn
