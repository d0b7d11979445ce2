#include "loader/install_loader.hpp"

#include "loader/fabric/install_fabric.hpp"
#include "loader/modded/build_choice.hpp"
#include "loader/quilt/install_quilt.hpp"

namespace quarn {

Task<Result<std::optional<LoaderProfile>>> install_loader(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                                          std::filesystem::path java, std::string version_id,
                                                          Loader loader, ProgressReporter reporter) {
  Result<LoaderProfile> profile;
  switch (loader) {
    case Loader::Vanilla:
      co_return std::optional<LoaderProfile>{};
    case Loader::Fabric:
      profile = co_await install_fabric(std::move(http), std::move(root), std::move(version_id), std::move(reporter));
      break;
    case Loader::Quilt:
      profile = co_await install_quilt(std::move(http), std::move(root), std::move(version_id), std::move(reporter));
      break;
    case Loader::Forge:
      profile = co_await install_forge(std::move(http), std::move(root), std::move(java), std::move(version_id),
                                       std::move(reporter));
      break;
    case Loader::NeoForge:
      profile = co_await install_neoforge(std::move(http), std::move(root), std::move(java), std::move(version_id),
                                          std::move(reporter));
      break;
  }
  if (!profile) co_return fail(profile.error());
  co_return std::optional<LoaderProfile>(std::move(*profile));
}

}  // namespace quarn
