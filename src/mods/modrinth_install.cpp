#include "mods/modrinth_install.hpp"

#include "core/progress.hpp"
#include "mods/download_mod.hpp"
#include "mods/modrinth.hpp"

namespace quarn {

Task<ModrinthInstallReport> install_modrinth_projects(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                                      std::string instance_id, std::string game_version,
                                                      std::string loader, std::vector<std::string> slugs,
                                                      CancelSignalPtr cancel) {
  ProgressReporter progress(events, instance_id);
  ModrinthInstallReport report;
  auto cancelled = [&] { return cancel && cancel->cancelled(); };
  std::optional<AppError> timed_out;
  const auto n = static_cast<std::uint64_t>(slugs.size());
  for (std::uint64_t i = 0; i < n; ++i) {
    if (cancelled()) break;
    const std::string& slug = slugs[i];
    auto skip = [&](std::string reason) { report.skipped.push_back({slug, std::move(reason), std::nullopt}); };
    // A failure that the cancel caused is no failure of the mod.
    auto skip_for = [&](AppError error) {
      if (cancelled()) return;
      if (failure_cause(error) == Cause::TimedOut) timed_out = error;
      report.skipped.push_back({slug, display_app_error(error), std::move(error)});
    };
    if (timed_out) {
      skip_for(*timed_out);
      continue;
    }
    if (events) progress.emit_progress("fps:" + slug, i, n);

    auto version = co_await fetch_modrinth_versions(http, slug, loader, game_version, cancel);
    if (!version) {
      skip_for(std::move(version.error()));
      continue;
    }
    if (!*version) {
      skip("keine Version für " + game_version + " + " + loader);
      continue;
    }
    const ModrinthVersionLite& chosen = **version;
    auto project = co_await fetch_modrinth_project(http, chosen.project_id, cancel);
    // The title is a nicety, but a service that let it time out would let the jar time out too.
    if (!project && failure_cause(project.error()) == Cause::TimedOut) {
      skip_for(std::move(project.error()));
      continue;
    }
    const ModrinthFileLite* file = primary_file(chosen);
    if (!file) {
      skip("kein primary file");
      continue;
    }
    std::string title = project ? project->title : slug;
    ModEntryMeta meta{chosen.project_id, chosen.id, chosen.version_number, title,
                      project ? project->icon_url : std::nullopt};
    ModDownload download{file->url, file->filename, file->hashes.sha1, std::move(meta), file->size};
    auto placed = co_await download_mod(http, root, instance_id, std::move(download), cancel);
    if (placed)
      report.installed.push_back(std::move(title));
    else
      skip_for(std::move(placed.error()));
  }
  report.cancelled = cancelled();
  if (events) progress.emit_progress("fps:done", n, n);
  co_return report;
}

Task<ModrinthInstallReport> install_modrinth_projects(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                                      std::string instance_id, std::string game_version,
                                                      std::string loader, std::vector<std::string> slugs) {
  CancelSignalPtr none;
  co_return co_await install_modrinth_projects(std::move(events), http, std::move(root), std::move(instance_id),
                                               std::move(game_version), std::move(loader), std::move(slugs),
                                               std::move(none));
}

}  // namespace quarn
