#include "tuning/pvp.hpp"

#include <optional>
#include <set>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "mods/mod_folder.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "tuning/option_presets.hpp"

namespace quarn {

namespace fs = std::filesystem;

const std::vector<std::string_view> PVP_BOOST_MOD_MARKERS = {
    "essential-container",  "essential-loader", "essential ",    "essential_",
    "essential-",           "waveycapes",       "voicechat",     "tier-tagger",
    "tiertagger",           "carpet-",          "creativecore",  "clearwaterlava",
    "fullbrightnesstoggle", "nodeathanimation", "marlowcrystal", "shulkerboxtooltip",
};

namespace {

bool has_marker(std::string_view lower) {
  for (auto m : PVP_BOOST_MOD_MARKERS)
    if (lower.find(m) != std::string_view::npos) return true;
  return false;
}

struct TogglePass {
  PvpBoostResult result;
  std::set<std::string> switched_off;  // names of the disabled jars this pass made
  std::set<std::string> forgotten;     // remembered names no longer the boost's to switch on
  std::optional<AppError> error;
};

TogglePass rename_marked_mods(const fs::path& mods, bool disable,
                              const std::optional<std::set<std::string>>& remembered) {
  TogglePass pass;
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) return {.error = AppError::io(ec, mods)};
  // The listing is taken whole first, so a renamed entry is never met a second time.
  std::vector<fs::path> entries;
  fs::directory_iterator it(mods, ec);
  if (ec) return {.error = AppError::io(ec, mods)};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {.error = AppError::io(ec, mods)};
    entries.push_back(it->path());
  }
  if (ec) return {.error = AppError::io(ec, mods)};
  std::set<std::string> present;
  for (const auto& entry : entries) present.insert(path_to_utf8(entry.filename()));
  if (remembered)
    for (const auto& name : *remembered)
      if (!present.contains(name)) pass.forgotten.insert(name);

  for (const auto& entry : entries) {
    std::string name = path_to_utf8(entry.filename());
    if (!is_valid_utf8(name)) continue;
    std::string lower = unicode_lower(name);
    if (!has_marker(lower)) continue;
    std::string to;
    if (disable && lower.ends_with(".jar")) {
      // The extension (after the last dot) becomes "jar.disabled" in lower case.
      to = name.substr(0, name.rfind('.') + 1) + "jar.disabled";
    } else if (!disable && lower.ends_with(".jar.disabled") && (!remembered || remembered->contains(name))) {
      to = name.substr(0, name.size() - 9);
    } else {
      continue;
    }
    // A name that is taken is never replaced: the file there may be the only copy of something
    // the player keeps. The pair stays as it is and is named.
    auto renamed = platform::rename_no_replace(entry, mods / path_from_utf8(to));
    if (!renamed) {
      pass.error = renamed.error();
      break;
    }
    if (!*renamed) {
      pass.result.skipped.push_back({name, to});
      continue;
    }
    if (disable) {
      pass.result.disabled.push_back(name);
      pass.switched_off.insert(to);
    } else {
      pass.result.enabled.push_back(to);
      if (remembered) pass.forgotten.insert(name);
    }
  }
  return pass;
}

}  // namespace

Task<Result<PvpBoostResult>> toggle_boost_conflicting_mods(fs::path root, std::string instance_id, bool disable) {
  auto mods = instance_mods_dir(root, instance_id);
  if (!mods) co_return fail(mods.error());
  auto remembered = (co_await read_mod_meta(root, instance_id)).boost_disabled;
  auto pass =
      co_await run_blocking([&]() -> Result<TogglePass> { return rename_marked_mods(*mods, disable, remembered); });
  if (!pass) co_return fail(pass.error());
  // The first boost starts the record, so that from then on only what a boost switched off is
  // switched back on.
  bool start_record = disable && !remembered;
  if (start_record || !pass->switched_off.empty() || !pass->forgotten.empty()) {
    ModMetaEdit edit = [&](InstanceMeta& m) {
      auto& names = m.boost_disabled ? *m.boost_disabled : m.boost_disabled.emplace();
      for (const auto& name : pass->forgotten) names.erase(name);
      names.insert(pass->switched_off.begin(), pass->switched_off.end());
    };
    if (auto saved = co_await update_mod_meta(root, instance_id, std::move(edit)); !saved)
      co_return fail(saved.error());
  }
  if (pass->error) co_return fail(*pass->error);
  co_return std::move(pass->result);
}

Task<std::vector<BoostSkip>> toggle_mods_for_boost(fs::path root, std::string instance_id, bool disable) {
  auto toggled = co_await toggle_boost_conflicting_mods(std::move(root), std::move(instance_id), disable);
  if (!toggled) {
    log()->warn("conflicting mods not switched {}: {}", disable ? "off" : "back on",
                display_app_error(toggled.error()));
    co_return std::vector<BoostSkip>{};
  }
  co_return std::move(toggled->skipped);
}

Result<bool> apply_pvp_settings_files(const fs::path& dir, bool enable) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec, dir));
  auto options = dir / "options.txt";
  auto backup = dir / std::string(kPvpBackupName);
  if (enable) {
    if (!entry_present(backup)) {
      std::string bytes;
      if (entry_present(options)) {
        auto read = read_file(options);
        if (!read) return fail(read.error());
        bytes = std::move(*read);
      }
      if (auto ok = write_file_atomic(backup, bytes); !ok) return fail(ok.error());
    }
    if (auto ok = apply_option_preset(dir, PVP_OPTIONS); !ok) return fail(ok.error());
    return true;
  }
  if (entry_present(backup)) {
    auto bytes = read_file(backup);
    if (!bytes) return fail(bytes.error());
    auto target = option_file_write_target(options);
    if (!target) return fail(target.error());
    if (auto ok = write_file_atomic(*target, *bytes); !ok) return fail(ok.error());
    fs::remove(backup, ec);  // a backup that stays behind only means the next enable keeps it
  }
  return false;
}

}  // namespace quarn
