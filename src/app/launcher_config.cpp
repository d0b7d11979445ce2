#include "app/launcher_config.hpp"

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "core/url.hpp"

namespace quarn {

namespace {
// An origin is exactly "scheme://host[:port]"; a replacement may use plain http only when it
// points at this machine.
std::optional<std::string> check_origin(const std::string& origin, bool replacement) {
  auto p = parse_url(origin);
  auto o = url_origin(origin);
  if (!p || !o || !p->rest.empty()) return fmt::format("`{}` is not an origin (scheme://host[:port])", origin);
  if (o->scheme == "https") return std::nullopt;
  if (replacement && o->scheme == "http" && is_loopback_host(o->host)) return std::nullopt;
  return fmt::format("`{}`: only https origins (or plain http on a loopback address) are allowed", origin);
}

// A string value under `key`; null or a missing key leave `out` empty.
std::optional<std::string> read_text(const Json& doc, const char* key, std::optional<std::string>& out) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return fmt::format("{} must be a string", key);
  out = it->get<std::string>();
  return std::nullopt;
}
}  // namespace

std::expected<LauncherConfig, std::string> load_launcher_config(const std::filesystem::path& root) {
  auto path = root / "launcher-config.json";
  LauncherConfig cfg;
  std::error_code ec;
  auto st = std::filesystem::status(path, ec);
  if (ec && ec == std::errc::no_such_file_or_directory) return cfg;
  auto where = path_to_utf8(path);
  if (ec) return std::unexpected(fmt::format("cannot read {}: {}", where, ec.message()));
  (void)st;
  auto text = read_store_text(path);
  if (!text) return std::unexpected(fmt::format("cannot read {}: {}", where, display_app_error(text.error())));
  auto doc = parse_json(*text, {.allow_bom = false});
  if (!doc) return std::unexpected(fmt::format("invalid {}: {}", where, doc.error()));
  if (!doc->is_object()) return std::unexpected(fmt::format("invalid {}: expected a JSON object", where));
  if (auto it = doc->find("origin_overrides"); it != doc->end()) {
    if (!it->is_object()) return std::unexpected(fmt::format("invalid {}: origin_overrides must be an object", where));
    for (const auto& [from, to] : it->items()) {
      if (!to.is_string())
        return std::unexpected(fmt::format("invalid {}: origin_overrides.{} must be a string", where, from));
      auto target = to.get<std::string>();
      while (target.ends_with('/')) target.pop_back();
      auto source = from;
      while (source.ends_with('/')) source.pop_back();
      if (auto bad = check_origin(source, false)) return std::unexpected(fmt::format("invalid {}: {}", where, *bad));
      if (auto bad = check_origin(target, true)) return std::unexpected(fmt::format("invalid {}: {}", where, *bad));
      cfg.origin_overrides[source] = target;
    }
  }
  if (auto it = doc->find("extra_ca_file"); it != doc->end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(fmt::format("invalid {}: extra_ca_file must be a string", where));
    cfg.extra_ca_file = path_from_utf8(it->get<std::string>());
  }
  for (auto [key, field] :
       {std::pair{"download_server", &cfg.download_server}, std::pair{"client_mod_sha1", &cfg.client_mod_sha1},
        std::pair{"tuning_access_code", &cfg.tuning_access_code}}) {
    if (auto bad = read_text(*doc, key, *field)) return std::unexpected(fmt::format("invalid {}: {}", where, *bad));
  }
  std::optional<std::string> opener;
  if (auto bad = read_text(*doc, "folder_opener", opener))
    return std::unexpected(fmt::format("invalid {}: {}", where, *bad));
  if (opener && opener->empty())
    return std::unexpected(fmt::format("invalid {}: folder_opener must be a program path", where));
  if (opener) cfg.folder_opener = path_from_utf8(*opener);
  if (cfg.download_server)
    while (cfg.download_server->ends_with('/')) cfg.download_server->pop_back();
  auto limits = read_archive_limits(*doc);
  if (!limits) return std::unexpected(fmt::format("invalid {}: {}", where, limits.error()));
  cfg.archive_limits = *limits;
  if (auto it = doc->find("max_body_bytes"); it != doc->end() && !it->is_null()) {
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() == 0)
      return std::unexpected(fmt::format("invalid {}: max_body_bytes must be a positive whole number", where));
    cfg.max_body_bytes = it->get<std::uint64_t>();
  }
  return cfg;
}

}  // namespace quarn
