#include "loader/quilt/install_quilt.hpp"

#include "loader/endpoints.hpp"
#include "loader/maven.hpp"

namespace quarn {

std::optional<std::string> first_stable_quilt_version(const std::vector<MetaLoaderEntry>& entries) {
  for (const auto& e : entries)
    if (e.version.find("beta") == std::string::npos && e.version.find("pre") == std::string::npos) return e.version;
  return std::nullopt;
}

const MetaLoaderKind& quilt_kind() {
  static const MetaLoaderKind kind{
      .record_prefix = "Quilt",
      .dir_suffix = "-quilt",
      .profile_file = kLoaderProfileFile,
      .stage_prefix = "quilt",
      .meta_origin = loader_endpoints::kQuiltMetaOrigin,
      .meta_path = "/v3/versions/loader",
      .default_main_class = kQuiltMainClass,
      .default_repository = loader_endpoints::kQuiltMavenBase,
      .no_stable_text = "no stable Quilt loader",
      .entries_have_stable = false,
      .choose_version = first_stable_quilt_version,
  };
  return kind;
}

Result<std::pair<std::string, std::string>> quilt_maven_url(std::string_view name,
                                                            const std::optional<std::string>& base) {
  return maven_library_url(name, base, loader_endpoints::kQuiltMavenBase);
}

Task<Result<LoaderProfile>> install_quilt(std::shared_ptr<HttpClient> http, std::filesystem::path root,
                                          std::string version_id, ProgressReporter reporter) {
  co_return co_await install_meta_loader(quilt_kind(), std::move(http), std::move(root), std::move(version_id),
                                         std::move(reporter));
}

}  // namespace quarn
