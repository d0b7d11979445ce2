#pragma once
// Installing one Forge or NeoForge build from its installer archive: the verified installer, its
// libraries, its maven payload, a copy of the client jar, the client-side processors, and the
// stored loader profile (with the patched client jar as override when the processors made one).

#include <filesystem>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "core/progress.hpp"
#include "loader/loader_profile.hpp"

namespace quarn {

inline constexpr std::string_view kModdedDefaultMainClass = "net.minecraft.client.main.Main";

struct ModdedInstall {
  std::shared_ptr<HttpClient> http;
  std::filesystem::path root;
  std::filesystem::path java;
  std::string game_version;
  std::string loader_version;
  std::string installer_url;
  std::filesystem::path loader_dir;
  std::string loader_name;  // "forge" or "neoforge": the stage names
};

Task<Result<LoaderProfile>> install_modded_loader(ModdedInstall install, ProgressReporter progress);

}  // namespace quarn
