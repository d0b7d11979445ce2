#include "loader/fabric/install_fabric.hpp"

#include "loader/endpoints.hpp"
#include "loader/maven.hpp"

namespace quarn {

std::optional<std::string> first_stable_fabric_version(const std::vector<MetaLoaderEntry>& entries) {
  for (const auto& e : entries)
    if (e.stable) return e.version;
  return std::nullopt;
}

const MetaLoaderKind& fabric_kind() {
  static const MetaLoaderKind kind{
      .record_prefix = "Fabric",
      .dir_suffix = "-fabric",
      .profile_file = "fabric-version.json",
      .stage_prefix = "fabric",
      .meta_origin = loader_endpoints::kFabricMetaOrigin,
      .meta_path = "/v2/versions/loader",
      .default_main_class = kFabricMainClass,
      .default_repository = loader_endpoints::kFabricMavenBase,
      .no_stable_text = "no stable Fabric loader",
      .entries_have_stable = true,
      .choose_version = first_stable_fabric_version,
  };
  return kind;
}

Result<std::pair<std::string, std::string>> fabric_maven_url(std::string_view name,
                                                             const std::optional<std::string>& base) {
  return maven_library_url(name, base, loader_endpoints::kFabricMavenBase);
}

Task<Result<LoaderProfile>> install_fabric(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                           std::string version_id, ProgressReporter reporter) {
  co_return co_await install_meta_loader(fabric_kind(), std::move(http), std::move(root), std::move(version_id),
                                         std::move(reporter));
}

}  // namespace quarn
