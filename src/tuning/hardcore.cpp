#include "tuning/hardcore.hpp"

#include <set>
#include <system_error>

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/rename.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "instance/instance_files.hpp"
#include "instance/manage.hpp"
#include "mods/download_mod.hpp"
#include "mods/mod_folder.hpp"
#include "tuning/special_instance.hpp"

namespace quarn {

namespace fs = std::filesystem;

const std::vector<std::string_view> HARDCORE_CONFLICT_IDS = {"enhancedblockentities", "frostiful", "thermoo"};

namespace {

JsonResult<HardcoreMod> read_mod(const Json& v) {
  HardcoreMod m;
  RecordReader r(v, "HardcoreMod");
  r.required("file", m.file, as_string()).required("url", m.url, as_string()).optional("sha1", m.sha1, as_string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return m;
}

bool conflicts(std::string_view lower) {
  for (auto id : HARDCORE_CONFLICT_IDS)
    if (lower.find(id) != std::string_view::npos) return true;
  return false;
}

struct RenamePass {
  std::vector<std::string> disabled;
  std::vector<std::string> errors;  // "<name>: io: …" for a jar that could not be moved aside
  std::vector<ItemFailure> failures;
};

// The rename pass: conflicts first, then duplicates of a manifest jar under another name. A
// folder that cannot be listed or an entry that cannot be read end the pass quietly; a failed
// rename is reported, since the jar then stays in play. The download pass follows in every case.
RenamePass move_conflicts_aside(const fs::path& mods, const HardcoreManifest& manifest) {
  std::set<std::string, std::less<>> files;
  std::set<std::string, std::less<>> normalised;
  for (const auto& m : manifest.mods) {
    files.insert(m.file);
    normalised.insert(hardcore_normalised_name(m.file));
  }
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(mods, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  RenamePass pass;
  for (const auto& entry : entries) {
    std::string name = lossy_utf8(path_to_utf8(entry.filename()));
    if (!name.ends_with(".jar")) continue;
    std::string reason;
    if (conflicts(unicode_lower(name)))
      reason = "konflikt";
    else if (!files.contains(name) && normalised.contains(hardcore_normalised_name(name)))
      reason = "duplikat";
    else
      continue;
    // A copy switched off earlier under the same name is kept: the jar then stays and is reported.
    auto moved =
        rename_without_replacing(entry, mods / path_from_utf8(path_to_utf8(entry.filename()) + ".disabled-" + reason));
    if (!moved) {
      pass.errors.push_back(name + ": " + display_app_error(moved.error()));
      if (moved.error().path.empty()) moved.error().path = path_to_utf8(entry);
      pass.failures.push_back({name, std::move(moved.error())});
    } else
      pass.disabled.push_back(std::move(name));
  }
  return pass;
}

}  // namespace

JsonResult<HardcoreManifest> parse_hardcore_manifest(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::unexpected(doc.error());
  HardcoreManifest manifest;
  RecordReader r(*doc, "HardcoreManifest");
  r.required("mods", manifest.mods, json_list(Converter<HardcoreMod>(read_mod)));
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
  return manifest;
}

std::string hardcore_normalised_name(std::string_view file_name) {
  std::string lower = unicode_lower(file_name);
  for (auto& c : lower)
    if (c == '+') c = '_';
  return lower;
}

Task<Result<HardcoreInstallResult>> install_hardcore_pack(HttpClient& http, fs::path root,
                                                          std::optional<std::string> download_server,
                                                          std::string instance_id) {
  auto mods = instance_mods_dir(root, instance_id);
  if (!mods) co_return fail(mods.error());
  auto made = co_await ensure_dir(*mods);
  if (!made) co_return fail(made.error());
  if (!download_server || download_server->empty()) {
    AppError missing = AppError::http(
        "no download server is configured for the hardcore pack (launcher-config.json \"download_server\")");
    missing.cause = Cause::NotConfigured;
    missing.subject = "download_server";
    co_return fail(std::move(missing));
  }
  auto answer = co_await http.get(*download_server + std::string(kHardcoreManifestPath));
  if (!answer) co_return fail(answer.error());
  auto checked = check_status(std::move(*answer));
  if (!checked) co_return fail(checked.error());
  auto manifest = parse_hardcore_manifest(checked->body);
  if (!manifest) co_return fail(unreadable_answer(*checked, manifest.error()));

  HardcoreInstallResult result;
  result.instance_id = instance_id;
  auto pass = co_await run_blocking([&]() -> Result<RenamePass> { return move_conflicts_aside(*mods, *manifest); });
  if (pass) {
    result.disabled = std::move(pass->disabled);
    result.errors = std::move(pass->errors);
    result.failures = std::move(pass->failures);
  }
  auto failed = [&](const std::string& file, AppError error) {
    result.errors.push_back(file + ": " + display_app_error(error));
    result.failures.push_back({file, std::move(error)});
  };
  for (const auto& mod : manifest->mods) {
    if (auto named = check_filename(mod.file); !named) {
      failed(mod.file, std::move(named.error()));
      continue;
    }
    auto target = *mods / mod.file;
    if (entry_present(target)) {
      ++result.already;
      continue;
    }
    if (!mod.sha1) {
      // No digest, no download: the pack never runs a jar it cannot check.
      failed(mod.file, AppError::hash_mismatch(path_to_utf8(target)));
      continue;
    }
    auto got = co_await download_mod(http, root, instance_id, mod.url, mod.file, mod.sha1, std::nullopt);
    if (got)
      result.installed.push_back(mod.file);
    else
      failed(mod.file, std::move(got.error()));
  }
  co_return result;
}

namespace {

// A run that brought nothing: the pack failed as a whole, or a new instance got none of its jars.
bool brought_nothing(const Result<HardcoreInstallResult>& result, bool created) {
  return !result || (created && result->installed.empty() && !result->errors.empty());
}

// Takes back what the command did to the store before the pack ran: a new record goes with its
// folder, an existing one gets its loader back. A failure here is logged; the pack's outcome is
// what the player is told.
Task<void> take_back(const fs::path& root, Locked<InstanceStore>& instances, const std::string& id, bool created,
                     Loader previous) {
  Status undone;
  if (created) {
    undone = co_await delete_instance_record(root, instances, id);
  } else if (previous != Loader::Fabric) {
    auto store = co_await instances.lock();
    InstanceStore next = *store;
    if (auto* inst = find_instance(next, id); inst && inst->loader == Loader::Fabric) {
      inst->loader = previous;
      undone = co_await commit_instances(root, *store, std::move(next));
    }
  }
  if (!undone) log()->warn("hardcore instance not taken back: {}", display_app_error(undone.error()));
}

}  // namespace

Task<Result<HardcoreInstallResult>> install_hardcore_instance(HttpClient& http, std::filesystem::path root,
                                                              std::optional<std::string> download_server,
                                                              Locked<InstanceStore>& instances,
                                                              Locked<AppSettings>& settings,
                                                              KeyedLocks& instance_files) {
  std::string id;
  bool created = false;
  Loader previous = Loader::Fabric;
  {
    auto store = co_await instances.lock();
    InstanceStore next = *store;
    Instance* found = nullptr;
    for (auto& inst : next.instances)
      if (inst.name == kHardcoreInstanceName) {
        found = &inst;
        break;
      }
    std::optional<fs::path> made_dir;
    if (!found) {
      std::uint32_t min_ram = 0;
      std::uint32_t max_ram = 0;
      {
        auto defaults = co_await settings.lock();
        min_ram = defaults->default_min_ram_mb;
        max_ram = defaults->default_max_ram_mb;
      }
      found = &next.create(std::string(kHardcoreInstanceName), std::string(kMakerServerVersion), min_ram, max_ram);
      created = true;
      auto dir = instance_dir(root, found->id);
      if (!dir) co_return fail(dir.error());
      if (auto made = co_await ensure_dir(*dir); !made) co_return fail(made.error());
      made_dir = *dir;
    }
    previous = found->loader;
    found->loader = Loader::Fabric;
    id = found->id;
    if (auto saved = co_await commit_instances(root, *store, std::move(next)); !saved) {
      // The store stays as it was, so the folder made for the new record goes again.
      if (made_dir) (void)co_await run_blocking([&] { return remove_dir_tree(*made_dir); });
      co_return fail(saved.error());
    }
  }
  // Only now is the instance known; its files are the pack's from here to the reply.
  auto held = co_await lock_instance_files(instance_files, root, id);
  auto result = co_await install_hardcore_pack(http, root, std::move(download_server), id);
  if (!brought_nothing(result, created)) co_return result;
  co_await take_back(root, instances, id, created, previous);
  if (!result) co_return result;
  // The new instance got none of the jars and is gone again: a reply of success would name an
  // instance that does not exist. The first jar's failure says why.
  if (!result->failures.empty()) co_return fail(std::move(result->failures.front().error));
  co_return fail(AppError::other(result->errors.front()));
}

}  // namespace quarn
