#include "launch/command_line.hpp"

#include <array>
#include <utility>

#include "core/paths.hpp"
#include "core/utf8.hpp"
#include "platform/platform.hpp"
#include "tuning/special_instance.hpp"
#include "versions/libraries.hpp"

namespace quarn {

namespace {

struct ClassPath {
  std::vector<std::string> entries;
  std::set<std::string> seen_paths;
  std::set<std::string> seen_keys;

  void add(const std::string& key, const std::filesystem::path& path) {
    auto text = path_to_utf8(path);
    if (!seen_paths.insert(text).second) return;
    if (!key.empty() && !seen_keys.insert(key).second) return;
    entries.push_back(std::move(text));
  }

  std::string joined() const {
    std::string out;
    for (const auto& e : entries) {
      if (!out.empty()) out += platform::classpath_separator;
      out += e;
    }
    return out;
  }
};

}  // namespace

std::vector<std::string> jvm_option_sets(bool fast_start, bool dorvo_flags, GcKind gc, unsigned java_major) {
  std::vector<std::string> out = {"-XX:+UnlockExperimentalVMOptions"};
  if (fast_start) out.insert(out.end(), {"-XX:TieredStopAtLevel=1", "-Xshare:auto"});
  if (dorvo_flags) {
    out.insert(out.end(), {"-XX:+UseG1GC", "-XX:+ParallelRefProcEnabled", "-XX:MaxGCPauseMillis=200",
                           "-XX:+DisableExplicitGC", "-XX:G1NewSizePercent=30", "-XX:G1MaxNewSizePercent=40",
                           "-XX:G1HeapRegionSize=8M", "-XX:G1ReservePercent=20", "-XX:G1HeapWastePercent=5",
                           "-XX:G1MixedGCCountTarget=4", "-XX:InitiatingHeapOccupancyPercent=15",
                           "-XX:G1MixedGCLiveThresholdPercent=90", "-XX:G1RSetUpdatingPauseTimePercent=5",
                           "-XX:SurvivorRatio=32", "-XX:+PerfDisableSharedMem", "-XX:MaxTenuringThreshold=1"});
    out.push_back("-Dusing.dorvos.flags=" + std::string(kDorvoFlagsPage));
    out.push_back("-Ddorvos.new.flags=true");
    if (!fast_start) out.push_back("-XX:+AlwaysPreTouch");
    return out;
  }
  switch (gc) {
    case GcKind::G1:
      out.insert(out.end(),
                 {"-XX:+UseG1GC", "-XX:G1NewSizePercent=20", "-XX:G1ReservePercent=20", "-XX:MaxGCPauseMillis=50"});
      break;
    case GcKind::Zgc:
      out.push_back("-XX:+UseZGC");
      // Generational ZGC exists from Java 21 on; older JVMs refuse to start with the option.
      if (java_major >= 21) out.push_back("-XX:+ZGenerational");
      break;
    case GcKind::Parallel:
      out.push_back("-XX:+UseParallelGC");
      break;
  }
  return out;
}

std::string substitute_game_args(const LaunchContext& ctx, const std::string& game_dir_text,
                                 const std::string& assets_root_text, const std::string& assets_index_name,
                                 std::string_view templ) {
  const std::pair<std::string_view, std::string> table[] = {
      {"${auth_player_name}", ctx.account->username},
      {"${version_name}", ctx.version->id},
      {"${game_directory}", game_dir_text},
      {"${assets_root}", assets_root_text},
      {"${assets_index_name}", assets_index_name},
      {"${auth_uuid}", ctx.account->uuid},
      {"${auth_access_token}", ctx.account->mc_access_token},
      {"${auth_session}", ctx.account->mc_access_token},
      {"${clientid}", "00000000402b5328"},
      {"${auth_xuid}", "0"},
      {"${user_type}", "msa"},
      {"${version_type}", ctx.version->type},
      {"${user_properties}", "{}"},
      {"${resolution_width}", std::to_string(ctx.width)},
      {"${resolution_height}", std::to_string(ctx.height)},
      {"${launcher_name}", "QuarnLauncher"},
      {"${launcher_version}", "0.17.3"},
  };
  // One left-to-right pass: a value that itself contains "${…}" (a player name, a folder) is
  // copied as it is, never expanded.
  std::string out;
  std::size_t i = 0;
  while (i < templ.size()) {
    bool replaced = false;
    if (templ[i] == '$') {
      for (const auto& [key, value] : table) {
        if (templ.substr(i).starts_with(key)) {
          out += value;
          i += key.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += templ[i++];
  }
  return out;
}

bool is_valid_server_host(std::string_view host) {
  if (host.empty() || host.front() == '-') return false;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\') return false;
  return true;
}

ProcessOptions build_jvm_args(const LaunchContext& ctx) {
  const auto& version = *ctx.version;
  ProcessOptions p;
  p.program = ctx.java;
  p.cwd = ctx.game_dir;
  p.capture_stdout = true;
  p.capture_stderr = true;

  ClassPath cp;
  if (ctx.loader) {
    for (const auto& [key, path] : ctx.loader->library_entries) cp.add(key, path);
    if (ctx.loader->client_jar_override) {
      cp.add("", *ctx.loader->client_jar_override);
      cp.seen_paths.insert(
          path_to_utf8(ctx.root / "versions" / path_from_utf8(version.id) / path_from_utf8(version.id + ".jar")));
    }
  }
  for (const auto& e : build_classpath(version, ctx.root, version.id)) cp.add(e.key, e.path);

  auto& a = p.args;
  // -Xms above -Xmx stops the JVM before the game starts; the maximum wins.
  auto min_ram = std::min(ctx.min_ram_mb, ctx.max_ram_mb);
  a.push_back("-Xms" + std::to_string(min_ram) + "M");
  a.push_back("-Xmx" + std::to_string(ctx.max_ram_mb) + "M");
  for (auto& o : jvm_option_sets(ctx.fast_start, ctx.dorvo_flags, ctx.gc, ctx.java_major)) a.push_back(std::move(o));
  a.push_back("-Djava.library.path=" + path_to_utf8(ctx.root / "natives"));
  if (ctx.loader)
    for (const auto& o : ctx.loader->extra_jvm_args) a.push_back(o);
  if (ctx.loader && version.id == kMakerServerVersion) {
    auto client_mod = ctx.root / "quarn-client.jar";
    std::error_code ec;
    if (std::filesystem::exists(client_mod, ec)) a.push_back("-Dfabric.addMods=" + path_to_utf8(client_mod));
  }
  a.push_back("-cp");
  a.push_back(cp.joined());
  a.push_back(ctx.loader ? ctx.loader->main_class : version.main_class);

  auto game_dir_text = path_to_utf8(ctx.game_dir);
  auto assets_root_text = path_to_utf8(ctx.root / "assets");
  const auto& index_name = version.asset_index.id;
  if (version.arguments) {
    for (const auto& item : version.arguments->game)
      if (item.is_string())
        a.push_back(substitute_game_args(ctx, game_dir_text, assets_root_text, index_name, item.get<std::string>()));
  } else if (version.minecraft_arguments) {
    for (const auto& piece : split_white_space(*version.minecraft_arguments))
      a.push_back(substitute_game_args(ctx, game_dir_text, assets_root_text, index_name, piece));
  }
  if (ctx.loader)
    for (const auto& g : ctx.loader->extra_game_args) a.push_back(g);
  if (ctx.server) {
    a.push_back("--server");
    a.push_back(ctx.server->host);
    a.push_back("--port");
    a.push_back(std::to_string(ctx.server->port));
  }
  return p;
}

}  // namespace quarn
