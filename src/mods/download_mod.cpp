#include "mods/download_mod.hpp"

#include "core/download.hpp"
#include "core/paths.hpp"

namespace quarn {

fs::path mod_part_path(const fs::path& target) {
  auto out = target;
  if (target.has_extension())
    out.replace_extension("jar.part");
  else
    out += ".jar.part";
  return out;
}

Task<Result<ModEntry>> download_mod(HttpClient& http, fs::path root, std::string instance_id, std::string url,
                                    std::string filename, std::optional<std::string> expected_sha1,
                                    std::optional<ModEntryMeta> meta, std::optional<std::uint64_t> declared_size,
                                    bool enabled) {
  if (auto ok = check_download_filename(filename); !ok) co_return fail(ok.error());
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto made = co_await ensure_dir(*dir);
  if (!made) co_return fail(made.error());

  auto target = *dir / path_from_utf8(enabled ? filename : filename + std::string(kDisabledSuffix));
  auto placed =
      co_await download_replacing(http, std::move(url), target, mod_part_path(*dir / path_from_utf8(filename)),
                                  std::move(expected_sha1), declared_size);
  if (!placed) co_return fail(placed.error());

  auto size = co_await run_blocking([&]() -> Result<std::uint64_t> {
    std::error_code ec;
    auto n = fs::file_size(target, ec);
    if (ec) return fail(AppError::io(ec));
    return static_cast<std::uint64_t>(n);
  });
  if (!size) co_return fail(size.error());

  if (meta) {
    const ModEntryMeta& record = *meta;
    ModMetaEdit edit = [&](InstanceMeta& m) { m.mods[filename] = record; };
    auto saved = co_await update_mod_meta(root, instance_id, std::move(edit));
    if (!saved) co_return fail(saved.error());
  }
  co_return make_mod_entry(filename, *size, enabled, meta ? &*meta : nullptr);
}

}  // namespace quarn
