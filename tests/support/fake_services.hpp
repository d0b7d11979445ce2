#pragma once
// Pointing the launcher at fake services: launcher-config.json for a temporary data root, or the
// same overrides as an HttpClientConfig for tests that build a client themselves.

#include <filesystem>
#include <optional>

#include "core/http.hpp"
#include "core/json.hpp"
#include "support/fake_server.hpp"

namespace quarn::testing {

// {"origin_overrides": {<every game origin>: server.origin()}, "extra_ca_file": …}.
Json game_services_config(const FakeServer& server, std::optional<std::filesystem::path> extra_ca_file = std::nullopt);

// Writes `config` as <data_root>/launcher-config.json (creating the folder).
void write_launcher_config(const std::filesystem::path& data_root, const Json& config);

// The client configuration the launcher would build from `config`.
HttpClientConfig http_config_from(const Json& config);

// A client whose game origins go to `server`.
std::shared_ptr<HttpClient> fake_game_client(const FakeServer& server,
                                             std::optional<std::filesystem::path> extra_ca_file = std::nullopt);

}  // namespace quarn::testing
