#pragma once
// Installs a list of catalogue projects into one instance, one after the other: for each slug
// the first version for the loader and game version, its primary file through download_mod
// with the catalogue's SHA-1 and metadata. Nothing stops the loop: a slug that cannot be
// installed is reported as skipped with the reason, and with the failure behind it where one
// was met (a request or a download), so the page can name one cause once for many slugs.
// A service that timed out is not asked again in the same run: every slug after it is skipped
// with that failure at once (each would wait out its own time-out against the same host).
// With a signal, a cancel ends the running request and the loop: what was installed stays
// listed, the slugs not reached are in no list, and `cancelled` is set.
//
// Progress: "install:progress" with the stage "fps:<slug>" (current = position from 0) before
// each slug and "fps:done" (current = total) at the end.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"

namespace quarn {

struct SkippedMod {
  std::string mod_id;
  std::string reason;
  std::optional<AppError> error;  // none where the reason is the whole story (no version, no file)
  bool operator==(const SkippedMod&) const = default;
};

struct ModrinthInstallReport {
  std::vector<std::string> installed;  // project titles (the slug when the project is unknown)
  std::vector<SkippedMod> skipped;
  bool cancelled = false;
  bool operator==(const ModrinthInstallReport&) const = default;
};

Task<ModrinthInstallReport> install_modrinth_projects(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                                      std::string instance_id, std::string game_version,
                                                      std::string loader, std::vector<std::string> slugs);
Task<ModrinthInstallReport> install_modrinth_projects(AppHandlePtr events, HttpClient& http, std::filesystem::path root,
                                                      std::string instance_id, std::string game_version,
                                                      std::string loader, std::vector<std::string> slugs,
                                                      CancelSignalPtr cancel);

}  // namespace quarn
