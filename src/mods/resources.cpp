#include "mods/resources.hpp"

#include <algorithm>

#include "core/download.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "mods/mod_folder.hpp"
#include "mods/remove_mod.hpp"

namespace quarn {

Status check_pack_subdir(std::string_view subdir) {
  if (subdir == "resourcepacks" || subdir == "shaderpacks") return {};
  return fail(AppError::other("invalid subdir"));
}

Result<fs::path> instance_pack_dir(const fs::path& root, std::string_view instance_id, std::string_view subdir) {
  auto dir = instance_dir(root, instance_id);
  if (!dir) return dir;
  return *dir / path_from_utf8(subdir);
}

Result<std::vector<ResourceEntry>> list_pack_folder(const fs::path& dir, DisabledSuffixes suffixes) {
  std::vector<ResourceEntry> out;
  if (!entry_present(dir)) return out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(AppError::io(ec, dir));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(AppError::io(ec, dir));
    std::string name = path_to_utf8(it->path().filename());
    if (!is_valid_utf8(name)) continue;
    auto st = fs::symlink_status(it->path(), ec);
    if (ec) return fail(AppError::io(ec, dir));
    if (!fs::is_regular_file(st)) continue;
    bool enabled = true;
    std::string listed = name;
    if (listed.ends_with(kDisabledSuffix)) {
      enabled = false;
      do {
        listed.resize(listed.size() - kDisabledSuffix.size());
      } while (suffixes == DisabledSuffixes::All && listed.ends_with(kDisabledSuffix));
    }
    if (!listed.ends_with(".zip")) continue;
    auto size = fs::file_size(it->path(), ec);
    if (ec) return fail(AppError::io(ec, dir));
    out.push_back({std::move(listed), enabled, static_cast<std::uint64_t>(size)});
  }
  if (ec) return fail(AppError::io(ec, dir));
  sort_by_lower_name(out, [](const ResourceEntry& e) -> const std::string& { return e.filename; });
  return out;
}

Task<Result<std::vector<ResourceEntry>>> list_instance_resources(fs::path root, std::string instance_id,
                                                                 std::string subdir) {
  if (auto ok = check_pack_subdir(subdir); !ok) co_return fail(ok.error());
  auto dir = instance_pack_dir(root, instance_id, subdir);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&] { return list_pack_folder(*dir, DisabledSuffixes::One); });
}

Task<Result<std::string>> install_resource(HttpClient& http, fs::path root, std::string instance_id, std::string subdir,
                                           std::string url, std::string filename, std::optional<std::string> sha1) {
  if (auto ok = check_download_filename(filename); !ok) co_return fail(ok.error());
  if (auto ok = check_pack_subdir(subdir); !ok) co_return fail(ok.error());
  auto dir = instance_pack_dir(root, instance_id, subdir);
  if (!dir) co_return fail(dir.error());
  auto made = co_await ensure_dir(*dir);
  if (!made) co_return fail(made.error());
  auto target = *dir / path_from_utf8(filename);
  auto placed = co_await download_replacing(http, std::move(url), target, part_path(target), std::move(sha1));
  if (!placed) co_return fail(placed.error());
  co_return filename;
}

Task<Status> set_resource_enabled(fs::path root, std::string instance_id, std::string subdir, std::string filename,
                                  bool enabled) {
  if (auto ok = check_pack_subdir(subdir); !ok) co_return ok;
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_pack_dir(root, instance_id, subdir);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&] { return switch_file_enabled(*dir, filename, enabled); });
}

Task<Status> remove_instance_resource(fs::path root, std::string instance_id, std::string subdir,
                                      std::string filename) {
  if (auto ok = check_pack_subdir(subdir); !ok) co_return ok;
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_pack_dir(root, instance_id, subdir);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&] { return remove_both_forms(*dir, filename); });
}

}  // namespace quarn
