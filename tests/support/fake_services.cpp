#include "support/fake_services.hpp"

#include <fstream>
#include <stdexcept>

#include "core/paths.hpp"
#include "versions/endpoints.hpp"

namespace quarn::testing {

Json game_services_config(const FakeServer& server, std::optional<std::filesystem::path> extra_ca_file) {
  Json overrides = Json::object();
  for (auto origin : endpoints::kGameOrigins) overrides[std::string(origin)] = server.origin();
  Json config{{"origin_overrides", overrides}};
  if (extra_ca_file) config["extra_ca_file"] = path_to_utf8(*extra_ca_file);
  return config;
}

void write_launcher_config(const std::filesystem::path& data_root, const Json& config) {
  std::filesystem::create_directories(data_root);
  std::ofstream out(data_root / "launcher-config.json", std::ios::binary);
  out << config.dump(2);
  if (!out) throw std::runtime_error("cannot write launcher-config.json");
}

HttpClientConfig http_config_from(const Json& config) {
  HttpClientConfig out;
  if (auto it = config.find("origin_overrides"); it != config.end())
    for (const auto& [from, to] : it->items()) out.origin_overrides[from] = to.get<std::string>();
  if (auto it = config.find("extra_ca_file"); it != config.end())
    out.extra_ca_file = path_from_utf8(it->get<std::string>());
  return out;
}

std::shared_ptr<HttpClient> fake_game_client(const FakeServer& server,
                                             std::optional<std::filesystem::path> extra_ca_file) {
  auto client = HttpClient::create(http_config_from(game_services_config(server, std::move(extra_ca_file))));
  if (!client) throw std::runtime_error(client.error());
  return *client;
}

}  // namespace quarn::testing
