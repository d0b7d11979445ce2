#include "mods/modrinth_install.hpp"

#include "core/progress.hpp"
#include "mods/download_mod.hpp"
#include "mods/modrinth.hpp"

namespace quarn {

Task<ModrinthInstallReport> install_modrinth_projects(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                                      std::string instance_id, std::string game_version,
                                                      std::string loader, std::vector<std::string> slugs) {
  ProgressReporter progress(events, instance_id);
  ModrinthInstallReport report;
  const auto n = static_cast<std::uint64_t>(slugs.size());
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::string& slug = slugs[i];
    if (events) progress.emit_progress("fps:" + slug, i, n);
    auto skip = [&](std::string reason) { report.skipped.push_back({slug, std::move(reason), std::nullopt}); };
    auto skip_for = [&](AppError error) {
      report.skipped.push_back({slug, display_app_error(error), std::move(error)});
    };

    auto version = co_await fetch_modrinth_versions(http, slug, loader, game_version);
    if (!version) {
      skip_for(std::move(version.error()));
      continue;
    }
    if (!*version) {
      skip("keine Version für " + game_version + " + " + loader);
      continue;
    }
    const ModrinthVersionLite& chosen = **version;
    auto project = co_await fetch_modrinth_project(http, chosen.project_id);
    const ModrinthFileLite* file = primary_file(chosen);
    if (!file) {
      skip("kein primary file");
      continue;
    }
    std::string title = project ? project->title : slug;
    ModEntryMeta meta{chosen.project_id, chosen.id, chosen.version_number, title,
                      project ? project->icon_url : std::nullopt};
    auto placed = co_await download_mod(http, root, instance_id, file->url, file->filename, file->hashes.sha1,
                                        std::move(meta), file->size);
    if (placed)
      report.installed.push_back(std::move(title));
    else
      skip_for(std::move(placed.error()));
  }
  if (events) progress.emit_progress("fps:done", n, n);
  co_return report;
}

}  // namespace quarn
