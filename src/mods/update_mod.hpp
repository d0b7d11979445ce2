#pragma once
// Updating a mod: another file of the same mod takes the place of the installed one. The mod list
// and the crash help's fix for an outdated mod both go this way.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"
#include "mods/download_mod.hpp"
#include "mods/install_mod_args.hpp"

namespace quarn {

// Puts `download` in place of the installed mod `installed` (its listed, enabled file name) and
// keeps the mod's state: the new jar of a switched-off mod is switched off as well, and when the
// boost switched the old one off (`boost_disabled`), its record names the new one. The old jar
// goes once the new one is in place: the very file that was replaced (never the other form of
// its name), removed with its metadata entry when it came from the catalogue (it has an entry),
// switched off and kept when it was put there by hand. A file of the new name is replaced only
// when it is the mod's own (check_jar_target, or it declares a mod id the old jar declares); a
// jar of another mod under that name stops the update before anything changes. Without
// `installed` the jar is added enabled, under the same rule for a file of its name.
// Every step is taken back when a later one fails, so a failed update leaves the folder and
// quarn-meta.json as they were: an old jar that cannot be moved (on Windows a running game holds
// its jars open: FileInUse) takes the new jar away again, and that failure is the reply.
// Errors: InstanceNotFound, "invalid filename", Io ("<name> is not in the mods folder", a name
// taken by another mod's jar, the old jar that cannot go), and those of download_mod and of
// writing quarn-meta.json.
Task<Result<ModEntry>> update_mod(HttpClient& http, std::filesystem::path root, std::string instance_id,
                                  std::optional<std::string> installed, ModDownload download);

// The two steps of an update that touch something outside the mods folder's bookkeeping, so
// that a test can stand in for them: how the new jar comes to its place (update_mod fetches it
// with download_mod; `may_replace` as there; the answer is the jar's size), and the rename that
// takes the replaced jar out of play.
struct UpdateSteps {
  std::function<Task<Result<std::uint64_t>>(bool enabled, bool may_replace)> place;
  std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)> retire;
};

// update_mod with the new jar's name, digest and catalogue record, and its two steps given.
Task<Result<ModEntry>> update_mod_with(std::filesystem::path root, std::string instance_id,
                                       std::optional<std::string> installed, std::string filename,
                                       std::optional<std::string> sha1, std::optional<ModEntryMeta> meta,
                                       UpdateSteps steps);

// The install_mod command's work: the metadata only when project, version and version number are
// all given; with `replaces` an update of that mod (update_mod), else download_mod.
Task<Result<ModEntry>> install_mod(HttpClient& http, std::filesystem::path root, InstallModArgs args);

}  // namespace quarn
