#pragma once
// The player's skin: the current skin from the public session profile, an upload of a new skin
// and the reset to the default, against the Minecraft services. The three commands of the skin
// page run these (handlers/skin.hpp); requests go through the shared HTTP client.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "auth/store/account.hpp"
#include "auth/store/account_store.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

inline constexpr std::string_view kSessionServerOrigin = "https://sessionserver.mojang.com";
inline constexpr std::string_view kSessionProfilePath = "/session/minecraft/profile/";
inline constexpr std::string_view kSkinsPath = "/minecraft/profile/skins";
inline constexpr std::string_view kActiveSkinPath = "/minecraft/profile/skins/active";

struct SkinInfo {
  std::string url;
  std::string variant;  // "slim" or "classic"
};

// The profile id in a request path: the uuid without its dashes, which must leave exactly 32
// hexadecimal digits. Nothing else ever reaches the path.
Result<std::string> profile_path_id(std::string_view uuid);

// Reads a session profile answer: the skin of its first "textures" property, or none.
// Http for a body that is no profile, Other "textures base64: ..." and Json for a bad property.
Result<std::optional<SkinInfo>> skin_from_session_profile(std::string_view body);

// The upload form: a text part "variant", then the file part "file" ("skin.png", image/png).
std::string skin_upload_form(std::string_view boundary, std::string_view variant, std::string_view png);

// The current skin of the player with this uuid; none when the session server has no profile
// for it (any answer outside 2xx).
Task<Result<std::optional<SkinInfo>>> fetch_current_skin(HttpClient& http, std::string uuid);
// Uploads the PNG (Base64 as the page sends it) as the account's skin in that variant.
Task<Status> upload_skin(HttpClient& http, Account account, std::string variant, std::string png_base64);
// Resets the account's skin to the default.
Task<Status> reset_skin(HttpClient& http, Account account);

// Upload and reset for the stored account with this uuid, renewed first when its token has
// expired (the accounts lock is held only for that). Errors: those of refresh_account, then of the
// request.
Task<Status> upload_skin_for(HttpClient& http, const std::filesystem::path& root, Locked<AccountStore>& accounts,
                             std::string uuid, std::string variant, std::string png_base64);
Task<Status> reset_skin_for(HttpClient& http, const std::filesystem::path& root, Locked<AccountStore>& accounts,
                            std::string uuid);

}  // namespace quarn
