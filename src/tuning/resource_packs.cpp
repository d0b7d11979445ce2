#include "tuning/resource_packs.hpp"

#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/rename.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "mods/mod_folder.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace {
constexpr std::string_view kResourcePacks = "resourcepacks";
}

Task<Result<std::vector<ResourceEntry>>> tuning_list_resourcepacks(fs::path root, std::string instance_id) {
  auto dir = instance_pack_dir(root, instance_id, kResourcePacks);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&] { return list_pack_folder(*dir, DisabledSuffixes::All); });
}

Task<Status> tuning_set_resourcepack_enabled(fs::path root, std::string instance_id, std::string filename,
                                             bool enabled) {
  if (auto ok = check_filename(filename); !ok) co_return ok;
  auto dir = instance_pack_dir(root, instance_id, kResourcePacks);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&] { return switch_file_enabled(*dir, filename, enabled); });
}

Task<Result<std::uint64_t>> tuning_disable_all_resourcepacks(fs::path root, std::string instance_id) {
  auto dir = instance_pack_dir(root, instance_id, kResourcePacks);
  if (!dir) co_return fail(dir.error());
  co_return co_await run_blocking([&]() -> Result<std::uint64_t> {
    if (!entry_present(*dir)) return 0;
    std::vector<fs::path> packs;
    std::error_code ec;
    fs::directory_iterator it(*dir, ec);
    if (ec) return fail(AppError::io(ec, *dir));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(AppError::io(ec, *dir));
      auto name = path_to_utf8(it->path().filename());
      if (is_valid_utf8(name) && name.ends_with(".zip")) packs.push_back(it->path());
    }
    if (ec) return fail(AppError::io(ec, *dir));
    std::uint64_t count = 0;
    for (const auto& p : packs) {
      auto to = p;
      to += std::string(kDisabledSuffix);
      // A pack whose switched-off copy is there as well keeps both files; the log names them.
      auto renamed = platform::rename_no_replace(p, to);
      if (renamed && *renamed)
        ++count;
      else if (renamed)
        log()->warn("switching all resource packs off: {}", display_app_error(name_taken_error(p, to)));
    }
    return count;
  });
}

}  // namespace quarn
