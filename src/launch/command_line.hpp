#pragma once
// The game's command line: JVM options, class path, main class and game arguments.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "auth/store/account_store.hpp"
#include "core/process.hpp"
#include "launch/join_server.hpp"
#include "loader/loader_profile.hpp"
#include "settings/settings.hpp"
#include "versions/meta.hpp"

namespace quarn {

struct LaunchContext {
  std::filesystem::path game_dir;
  std::filesystem::path root;
  const VersionMeta* version = nullptr;
  const Account* account = nullptr;
  std::filesystem::path java;
  std::optional<LoaderProfile> loader;
  std::optional<JoinServer> server;
  std::uint32_t min_ram_mb = 0;
  std::uint32_t max_ram_mb = 0;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool dorvo_flags = false;
  bool fast_start = false;
  GcKind gc = GcKind::G1;
  // The Java major the game runs on; decides which options that JVM accepts.
  unsigned java_major = 0;
};

// The web page that describes the dorvo flag set.
inline constexpr std::string_view kDorvoFlagsPage = "https://quarn.app/docs/dorvo-flags";

std::vector<std::string> jvm_option_sets(bool fast_start, bool dorvo_flags, GcKind gc, unsigned java_major);

// Replaces the known ${…} placeholders in one pass: an inserted value is never expanded again.
std::string substitute_game_args(const LaunchContext& ctx, const std::string& game_dir_text,
                                 const std::string& assets_root_text, const std::string& assets_index_name,
                                 std::string_view templ);

// The whole game process: program, arguments and working folder; stdout and stderr piped.
ProcessOptions build_jvm_args(const LaunchContext& ctx);

// A join-server host must be a plain host name or address.
bool is_valid_server_host(std::string_view host);

}  // namespace quarn
