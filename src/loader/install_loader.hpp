#pragma once
// The launch's loader step: the profile of the instance's mod loader, installed when needed.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/progress.hpp"
#include "core/runtime.hpp"
#include "instance/instance.hpp"
#include "loader/loader_profile.hpp"

namespace quarn {

// Nothing for a vanilla instance. `java` is the executable the game will run on; the Forge and
// NeoForge installers run on it too.
Task<Result<std::optional<LoaderProfile>>> install_loader(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                                          std::filesystem::path java, std::string version_id,
                                                          Loader loader, ProgressReporter reporter);

}  // namespace quarn
