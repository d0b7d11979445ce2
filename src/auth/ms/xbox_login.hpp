#pragma once
// From a fresh Microsoft token pair to a signed-in Minecraft player: Xbox Live user
// authentication, XSTS authorization, Minecraft services login and profile, one request after
// the other on the client the caller's Microsoft exchange used. Stores nothing.

#include <string>
#include <string_view>

#include "auth/store/account.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn::ms {

// The account: uuid and name from the profile, the Minecraft token, an expiry 60 seconds before
// the token's end, and the given refresh token. Fails with Http, or Auth for the refusals that
// have a meaning ("no xui claim", the XSTS texts, "Microsoft account does not own Minecraft",
// a profile id that is not 32 hex digits).
Task<Result<Account>> xbox_minecraft_login(HttpClient& client, std::string ms_access_token,
                                           std::string ms_refresh_token);

// The text for an XSTS 401 answer, chosen by its "XErr".
std::string xsts_error_text(const Json& body);

// 32 characters without "-" in groups of 8-4-4-4-12; anything else unchanged.
std::string dashed_uuid(std::string_view id);

}  // namespace quarn::ms
