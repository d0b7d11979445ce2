#include "launch/client_mod.hpp"

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "tuning/special_instance.hpp"

namespace quarn {

namespace {

bool is_client_mod_name(const std::string& name) {
  return name.starts_with("quarn-client") && (name.ends_with(".jar") || name.ends_with(".jar.disabled"));
}

}  // namespace

Task<void> apply_client_mod(HttpClient& http, const std::filesystem::path& root, MakerServerConfig cfg,
                            const Instance& instance) {
  if (instance.loader != Loader::Fabric) co_return;
  auto game_dir = instance_dir(root, instance.id);
  if (!game_dir) co_return;
  auto mods = *game_dir / "mods";
  co_await run_blocking([&]() -> Status {
    std::error_code ec;
    std::filesystem::remove(mods / "quarn-cosmetics.jar", ec);
    std::filesystem::remove(mods / "quarn-cosmetics.jar.disabled", ec);
    return {};
  });
  if (instance.version_id != kMakerServerVersion) co_return;

  auto target = root / std::string(kClientModFile);
  if (!cfg.download_server.empty() && cfg.client_mod_sha1.size() == 40) {
    auto present = co_await run_blocking([&]() -> Result<bool> {
      auto bytes = read_file(target, kWholeJarLimit);
      return bytes && sha1_hex(*bytes) == cfg.client_mod_sha1;
    });
    if (!present || !*present) {
      auto resp = co_await http.get(cfg.download_server + "/" + std::string(kClientModFile));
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

}  // namespace quarn
