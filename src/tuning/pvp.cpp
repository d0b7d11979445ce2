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

struct Rename {
  std::string from;
  std::string to;
};

// What a toggle is about to do, decided from one listing before anything is renamed.
struct TogglePlan {
  std::vector<Rename> renames;      // in listing order
  std::vector<BoostSkip> taken;     // the other name is taken already
  std::set<std::string> forgotten;  // remembered names no longer in the folder
};

struct ToggleDone {
  PvpBoostResult result;
  std::vector<Rename> done;  // the renames that happened, in order
  std::optional<AppError> error;
};

Result<TogglePlan> plan_toggle(const fs::path& mods, bool disable,
                               const std::optional<std::set<std::string>>& remembered) {
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) return fail(AppError::io(ec, mods));
  std::vector<fs::path> entries;
  fs::directory_iterator it(mods, ec);
  if (ec) return fail(AppError::io(ec, mods));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::io(ec, mods));
    entries.push_back(it->path());
  }
  if (ec) return fail(AppError::io(ec, mods));
  TogglePlan plan;
  std::set<std::string> present;
  for (const auto& entry : entries) present.insert(path_to_utf8(entry.filename()));
  if (remembered)
    for (const auto& name : *remembered)
      if (!present.contains(name)) plan.forgotten.insert(name);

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
    if (entry_present(mods / path_from_utf8(to))) {
      plan.taken.push_back({name, to});
      continue;
    }
    plan.renames.push_back({std::move(name), std::move(to)});
  }
  return plan;
}

ToggleDone run_renames(const fs::path& mods, const std::vector<Rename>& renames) {
  ToggleDone done;
  for (const auto& r : renames) {
    auto renamed = platform::rename_no_replace(mods / path_from_utf8(r.from), mods / path_from_utf8(r.to));
    if (!renamed) {
      done.error = renamed.error();
      break;
    }
    // Taken since the plan (two names of one disabled form, or the player in between).
    if (!*renamed) {
      done.result.skipped.push_back({r.from, r.to});
      continue;
    }
    done.done.push_back(r);
  }
  return done;
}

// Renames back what a toggle did; what cannot be renamed back is logged.
bool undo_renames(const fs::path& mods, const std::vector<Rename>& done) {
  bool all = true;
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    auto back = platform::rename_no_replace(mods / path_from_utf8(it->to), mods / path_from_utf8(it->from));
    if (!back || !*back) {
      log()->warn("{} not renamed back to {} after a failed record", it->to, it->from);
      all = false;
    }
  }
  return all;
}

struct ToggleOutcome {
  PvpBoostResult result;
  std::optional<AppError> error;
  bool record_failed = false;  // `error` is the record's: nothing was left unrecorded
};

ToggleOutcome record_failure(AppError error) { return {{}, std::move(error), true}; }

// Decide, record, act, and undo what cannot be recorded: a mod is never off without the record
// naming it as the boost's, so the boost's off switch always brings it back.
Task<ToggleOutcome> toggle(fs::path root, std::string instance_id, bool disable) {
  auto mods = instance_mods_dir(root, instance_id);
  if (!mods) co_return ToggleOutcome{{}, mods.error()};
  auto remembered = (co_await read_mod_meta(root, instance_id)).boost_disabled;
  auto plan = co_await run_blocking([&]() -> Result<TogglePlan> { return plan_toggle(*mods, disable, remembered); });
  if (!plan) co_return ToggleOutcome{{}, plan.error()};

  ToggleDone done;
  if (disable) {
    // The record comes first, so that neither a failed write nor a kill between the two leaves a
    // mod off that the record does not name. (The first boost starts the record: from then on
    // only what a boost switched off is switched back on.)
    std::set<std::string> planned;
    for (const auto& r : plan->renames) planned.insert(r.to);
    if (!remembered || !planned.empty() || !plan->forgotten.empty()) {
      ModMetaEdit edit = [&](InstanceMeta& m) {
        auto& names = m.boost_disabled ? *m.boost_disabled : m.boost_disabled.emplace();
        for (const auto& name : plan->forgotten) names.erase(name);
        names.insert(planned.begin(), planned.end());
      };
      auto saved = co_await update_mod_meta(root, instance_id, std::move(edit));
      if (!saved) co_return record_failure(saved.error());
    }
    auto renamed = co_await run_blocking([&]() -> Result<ToggleDone> { return run_renames(*mods, plan->renames); });
    if (!renamed) co_return ToggleOutcome{{}, renamed.error()};
    done = std::move(*renamed);
    // Names recorded for renames that did not happen leave the record again; should that fail,
    // the next toggle drops them as names no longer in the folder.
    std::set<std::string> unmade = planned;
    for (const auto& r : done.done) unmade.erase(r.to);
    if (!unmade.empty()) {
      ModMetaEdit edit = [&](InstanceMeta& m) {
        if (m.boost_disabled)
          for (const auto& name : unmade) m.boost_disabled->erase(name);
      };
      auto saved = co_await update_mod_meta(root, instance_id, std::move(edit));
      if (!saved) log()->warn("boost record not trimmed: {}", display_app_error(saved.error()));
    }
  } else {
    auto renamed = co_await run_blocking([&]() -> Result<ToggleDone> { return run_renames(*mods, plan->renames); });
    if (!renamed) co_return ToggleOutcome{{}, renamed.error()};
    done = std::move(*renamed);
    std::set<std::string> leave = plan->forgotten;
    if (remembered)
      for (const auto& r : done.done) leave.insert(r.from);
    if (!leave.empty()) {
      ModMetaEdit edit = [&](InstanceMeta& m) {
        if (m.boost_disabled)
          for (const auto& name : leave) m.boost_disabled->erase(name);
      };
      auto saved = co_await update_mod_meta(root, instance_id, std::move(edit));
      if (!saved) {
        // Not recorded as back on, the mods go back off, where the record still names them.
        co_await run_blocking([&]() -> Result<bool> { return undo_renames(*mods, done.done); });
        co_return record_failure(saved.error());
      }
    }
  }
  ToggleOutcome out{std::move(done.result), std::move(done.error)};
  for (const auto& r : done.done) {
    if (disable)
      out.result.disabled.push_back(r.from);
    else
      out.result.enabled.push_back(r.to);
  }
  out.result.skipped.insert(out.result.skipped.begin(), plan->taken.begin(), plan->taken.end());
  co_return out;
}

}  // namespace

Task<Result<PvpBoostResult>> toggle_boost_conflicting_mods(fs::path root, std::string instance_id, bool disable) {
  auto out = co_await toggle(std::move(root), std::move(instance_id), disable);
  if (out.error) co_return fail(*out.error);
  co_return std::move(out.result);
}

Task<Result<std::vector<BoostSkip>>> toggle_mods_for_boost(fs::path root, std::string instance_id, bool disable) {
  auto out = co_await toggle(std::move(root), std::move(instance_id), disable);
  if (out.error && out.record_failed) co_return fail(*out.error);
  if (out.error)
    log()->warn("conflicting mods not switched {}: {}", disable ? "off" : "back on", display_app_error(*out.error));
  co_return std::move(out.result.skipped);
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
