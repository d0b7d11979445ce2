#pragma once
// Where the Microsoft, Xbox Live and Minecraft services live. Requests always name the real
// origins; launcher-config.json's origin_overrides may send them elsewhere (tests, mirrors).
// The host names also go into request bodies ("SiteName", the relying parties, the scope),
// where they stay the real ones whatever the overrides say.

#include <chrono>
#include <string_view>

namespace quarn::ms {

// Microsoft identity platform: device authorization only.
inline constexpr std::string_view kIdentityOrigin = "https://login.microsoftonline.com";
inline constexpr std::string_view kDeviceCodePath = "/consumers/oauth2/v2.0/devicecode";

// Microsoft account sign-in: token endpoint, authorize page, desktop redirect.
inline constexpr std::string_view kAccountOrigin = "https://login.live.com";
inline constexpr std::string_view kTokenPath = "/oauth20_token.srf";
inline constexpr std::string_view kAuthorizePath = "/oauth20_authorize.srf";
inline constexpr std::string_view kDesktopRedirectUri = "https://login.live.com/oauth20_desktop.srf";

// Xbox Live.
inline constexpr std::string_view kXboxUserAuthHost = "user.auth.xboxlive.com";
inline constexpr std::string_view kXboxUserAuthOrigin = "https://user.auth.xboxlive.com";
inline constexpr std::string_view kXstsOrigin = "https://xsts.auth.xboxlive.com";
inline constexpr std::string_view kXboxRelyingParty = "http://auth.xboxlive.com";

// Minecraft services.
inline constexpr std::string_view kMinecraftServicesOrigin = "https://api.minecraftservices.com";
inline constexpr std::string_view kMinecraftRelyingParty = "rp://api.minecraftservices.com/";

// The public client identifier of the launcher and the scope it asks for.
inline constexpr std::string_view kClientId = "00000000402b5328";
inline constexpr std::string_view kScope = "service::user.auth.xboxlive.com::MBI_SSL";

// The sign-in client's user agent (the shared client has its own).
inline constexpr std::string_view kSignInUserAgent = "QuarnLauncher/0.1";

// Each sign-in request gives up after this long: a refresh holds the accounts lock while it
// waits, and a dead service must not keep it forever.
inline constexpr std::chrono::seconds kSignInRequestTimeout{30};

}  // namespace quarn::ms
