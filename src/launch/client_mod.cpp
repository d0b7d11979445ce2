#include "launch/client_mod.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"

namespace quarn {

namespace {

std::string sha1_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

bool is_client_mod_name(const std::string& name) {
  return name.starts_with("quarn-client") && (name.ends_with(".jar") || name.ends_with(".jar.disabled"));
}

}  // namespace

MakerServerConfig maker_server_config(const LauncherConfig& config) {
  MakerServerConfig out;
  if (auto it = config.raw.find("download_server"); it != config.raw.end() && it->is_string())
    out.download_server = it->get<std::string>();
  while (out.download_server.ends_with('/')) out.download_server.pop_back();
  if (auto it = config.raw.find("client_mod_sha1"); it != config.raw.end() && it->is_string())
    out.client_mod_sha1 = it->get<std::string>();
  return out;
}

Task<void> apply_client_mod(const AppState& state, const Instance& instance) {
  if (instance.loader != Loader::Fabric) co_return;
  auto game_dir = instance_dir(*state.root, instance.id);
  if (!game_dir) co_return;
  auto mods = *game_dir / "mods";
  co_await run_blocking([&]() -> Status {
    std::error_code ec;
    std::filesystem::remove(mods / "quarn-cosmetics.jar", ec);
    std::filesystem::remove(mods / "quarn-cosmetics.jar.disabled", ec);
    return {};
  });
  if (instance.version_id != "1.21.4") co_return;

  auto cfg = maker_server_config(*state.config);
  auto target = *state.root / std::string(kClientModFile);
  if (!cfg.download_server.empty() && cfg.client_mod_sha1.size() == 40) {
    auto present = co_await run_blocking([&]() -> Result<bool> {
      auto bytes = read_file(target);
      return bytes && sha1_hex(*bytes) == cfg.client_mod_sha1;
    });
    if (!present || !*present) {
      auto resp = co_await state.http->get(cfg.download_server + "/" + std::string(kClientModFile));
      if (resp && resp->status >= 200 && resp->status <= 299 && sha1_hex(resp->body) == cfg.client_mod_sha1) {
        co_await run_blocking([&] { return write_file_atomic(target, resp->body); });
      }
    }
  }

  // The copy in the data root is the one the game loads; copies in the mods folder would load twice.
  co_await run_blocking([&]() -> Status {
    std::error_code ec;
    std::filesystem::directory_iterator it(mods, ec);
    if (ec) return {};
    std::vector<std::filesystem::path> doomed;
    for (auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
      if (ec) break;
      if (is_client_mod_name(path_to_utf8(it->path().filename()))) doomed.push_back(it->path());
    }
    for (const auto& p : doomed) std::filesystem::remove(p, ec);
    return {};
  });
}

Task<void> apply_special_instance(const AppState&, const Instance& instance) {
  // The hardcore pack comes with the performance-tuning subsystem; until it exists the
  // hardcore instance launches like any other.
  (void)instance;
  co_return;
}

}  // namespace quarn
