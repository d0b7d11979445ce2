#include "tuning/pvp.hpp"

#include <set>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/rename.hpp"
#include "mods/mod_folder.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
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

}  // namespace

Result<PvpBoostResult> toggle_boost_conflicting_mods(const fs::path& root, std::string_view instance_id, bool disable) {
  auto mods_dir = instance_mods_dir(root, instance_id);
  if (!mods_dir) return fail(mods_dir.error());
  const auto& mods = *mods_dir;
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) return fail(AppError::io(ec, mods));
  // The listing is taken whole first, so a renamed entry is never met a second time.
  std::vector<fs::path> entries;
  fs::directory_iterator it(mods, ec);
  if (ec) return fail(AppError::io(ec, mods));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::io(ec, mods));
    entries.push_back(it->path());
  }
  if (ec) return fail(AppError::io(ec, mods));
  // Every rename is planned first: when any target name is taken, nothing is renamed.
  struct Move {
    fs::path from, to;
  };
  std::vector<Move> moves;
  std::set<fs::path> targets;
  PvpBoostResult result;
  for (const auto& entry : entries) {
    std::string name = path_to_utf8(entry.filename());
    if (!is_valid_utf8(name)) continue;
    std::string lower = unicode_lower(name);
    if (!has_marker(lower)) continue;
    if (disable && lower.ends_with(".jar")) {
      // The extension (after the last dot) becomes "jar.disabled" in lower case.
      auto dot = name.rfind('.');
      moves.push_back({entry, mods / (name.substr(0, dot + 1) + "jar.disabled")});
      result.disabled.push_back(name);
    } else if (!disable && lower.ends_with(".jar.disabled")) {
      std::string to = name.substr(0, name.size() - 9);
      moves.push_back({entry, mods / to});
      result.enabled.push_back(std::move(to));
    } else {
      continue;
    }
    const auto& move = moves.back();
    if (!targets.insert(move.to).second || entry_present(move.to)) return fail(name_taken_error(move.from, move.to));
  }
  for (const auto& move : moves)
    if (auto ok = rename_without_replacing(move.from, move.to); !ok) return fail(ok.error());
  return result;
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
    if (auto ok = write_file_atomic(options, *bytes); !ok) return fail(ok.error());
    fs::remove(backup, ec);  // a backup that stays behind only means the next enable keeps it
  }
  return false;
}

}  // namespace quarn
