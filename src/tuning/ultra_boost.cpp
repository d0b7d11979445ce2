#include "tuning/ultra_boost.hpp"

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "mods/mod_folder.hpp"
#include "platform/files.hpp"
#include "platform/gpu_preference.hpp"
#include "tuning/option_presets.hpp"

namespace quarn {

namespace fs = std::filesystem;

const std::string_view SODIUM_OPTIONS_JSON =
    "{\n"
    "  \"quality\": {\n"
    "    \"weather_quality\": \"FAST\",\n"
    "    \"leaves_quality\": \"FAST\",\n"
    "    \"enable_vignette\": false\n"
    "  },\n"
    "  \"performance\": {\n"
    "    \"chunk_builder_threads\": 0,\n"
    "    \"always_defer_chunk_updates_v2\": \"ALWAYS\",\n"
    "    \"animate_only_visible_textures\": true,\n"
    "    \"use_entity_culling\": true,\n"
    "    \"use_particle_culling\": true,\n"
    "    \"use_fog_occlusion\": true,\n"
    "    \"use_block_face_culling\": true,\n"
    "    \"sort_behavior\": \"STATIC\"\n"
    "  },\n"
    "  \"advanced\": {\n"
    "    \"use_persistent_mapping\": true,\n"
    "    \"use_no_error_context\": true,\n"
    "    \"allow_direct_memory_access\": true,\n"
    "    \"cpu_render_ahead_limit\": 3\n"
    "  }\n"
    "}";

std::vector<fs::path> find_javaw_files(const fs::path& start) {
  std::vector<fs::path> found;
  std::vector<fs::path> stack{start};
  while (!stack.empty()) {
    fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      fs::path p = dir / it->path().filename();
      std::error_code type_ec;
      if (fs::is_directory(p, type_ec) && !type_ec) {
        stack.push_back(p);
      } else if (it->path().filename() == "javaw.exe") {
        found.push_back(p);
      }
    }
  }
  return found;
}

namespace {

Result<bool> gpu_step(bool set, const fs::path& root) {
  if (!platform::has_gpu_preference) {
    log()->info("this system has no per-program GPU preference; nothing to {}", set ? "set" : "remove");
    return false;
  }
  auto programs = find_javaw_files(java_dir(root));
  auto r = set ? platform::set_high_performance_gpu(programs) : platform::remove_high_performance_gpu(programs);
  if (!r) return fail(AppError::other(r.error()));
  return *r;
}

}  // namespace

Result<bool> set_gpu_preferences(const fs::path& root) { return gpu_step(true, root); }
Result<bool> remove_gpu_preferences(const fs::path& root) { return gpu_step(false, root); }

namespace {

// Whether the file at `path` is the one the boost writes (byte for byte).
bool is_boost_sodium_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != SODIUM_OPTIONS_JSON.size() || ec) return false;
  auto text = read_file(path);
  return text && *text == SODIUM_OPTIONS_JSON;
}

}  // namespace

Result<UltraBoostResult> apply_ultra_boost(const fs::path& root, std::string_view instance_id) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) return fail(dir.error());
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return fail(AppError::io(ec));
  if (auto ok = apply_option_preset(*dir, BOOST_OPTIONS); !ok) return fail(ok.error());
  auto config = *dir / "config";
  fs::create_directories(config, ec);
  if (ec) return fail(AppError::io(ec));
  auto sodium = config / "sodium-options.json";
  auto kept = config / std::string(kSodiumBackupName);
  auto none = config / std::string(kSodiumNoneMarkerName);
  // What the player had is recorded once, at the first boost, before the boost's file is
  // written: their own file is kept aside; where they had none (or only a boost's own file) a
  // marker says so. A later boost finds the record and keeps nothing: the file there now came
  // after the first boost (the game rewrites its options at every start) and is never the
  // player's own.
  if (!entry_present(kept) && !entry_present(none)) {
    if (entry_present(sodium) && !is_boost_sodium_file(sodium)) {
      if (auto moved = platform::replace_file(sodium, kept); !moved) return fail(moved.error());
    } else if (auto marked = write_file_atomic(none, ""); !marked) {
      return fail(marked.error());
    }
  }
  if (auto ok = write_file_atomic(sodium, SODIUM_OPTIONS_JSON); !ok) return fail(ok.error());
  auto gpu = set_gpu_preferences(root);
  return UltraBoostResult{true, true, gpu.value_or(false), false};
}

Result<RevertUltraBoostResult> revert_ultra_boost_files(const fs::path& root, std::string_view instance_id) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) return fail(dir.error());
  RevertUltraBoostResult result;
  auto sodium = *dir / "config" / "sodium-options.json";
  auto kept = *dir / "config" / std::string(kSodiumBackupName);
  auto none = *dir / "config" / std::string(kSodiumNoneMarkerName);
  std::error_code ec;
  if (entry_present(kept)) {
    // The player's own file takes the place of whatever came after the boost: the boost's file,
    // or the game's rewrite of it.
    result.sodium_deleted = entry_present(sodium);
    if (auto back = platform::replace_file(kept, sodium); !back) return fail(back.error());
    fs::remove(none, ec);  // a stray marker beside a kept copy means nothing
  } else if (entry_present(none)) {
    // The player had no file: whatever is there now came from the boost (or the game's rewrite
    // of it) and goes, then the marker.
    result.sodium_deleted = entry_present(sodium);
    fs::remove(sodium, ec);
    if (ec) return fail(AppError::io(ec, sodium));
    fs::remove(none, ec);
    if (ec) return fail(AppError::io(ec, none));
  } else if (is_boost_sodium_file(sodium)) {
    // Without a record only the boost's own file goes; one the player wrote stays.
    fs::remove(sodium, ec);
    if (ec) return fail(AppError::io(ec, sodium));
    result.sodium_deleted = true;
  }
  auto reset = apply_option_preset(*dir, DEFAULT_OPTIONS, /*only_if_present=*/true);
  if (!reset) return fail(reset.error());
  result.options_reset = *reset;
  result.gpu_registry_removed = remove_gpu_preferences(root).value_or(false);
  return result;
}

}  // namespace quarn
