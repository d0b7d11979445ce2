#include "mods/download_mod.hpp"

#include "core/download.hpp"
#include "core/paths.hpp"
#include "mods/jar_target.hpp"

namespace quarn {

fs::path mod_part_path(const fs::path& target) {
  auto out = target;
  if (target.has_extension())
    out.replace_extension("jar.part");
  else
    out += ".jar.part";
  return out;
}

namespace {

Task<Result<ModEntry>> place_mod(HttpClient& http, fs::path root, std::string instance_id, std::string url,
                                 std::string filename, std::optional<std::string> expected_sha1,
                                 std::optional<ModEntryMeta> meta, std::optional<std::uint64_t> declared_size,
                                 bool enabled, bool may_replace, CancelSignalPtr cancel) {
  if (auto ok = check_download_filename(filename); !ok) co_return fail(ok.error());
  auto dir = instance_mods_dir(root, instance_id);
  if (!dir) co_return fail(dir.error());
  auto made = co_await ensure_dir(*dir);
  if (!made) co_return fail(made.error());

  auto target = *dir / path_from_utf8(enabled ? filename : filename + std::string(kDisabledSuffix));
  bool installed_already = false;
  if (!may_replace) {
    auto stored = co_await read_mod_meta(root, instance_id);
    auto found = stored.mods.find(filename);
    const ModEntryMeta* recorded = found == stored.mods.end() ? nullptr : &found->second;
    auto there = co_await run_blocking([&] { return check_jar_target(target, expected_sha1, recorded, meta); });
    if (!there) co_return fail(there.error());
    installed_already = *there == JarTarget::SameFile;
  }
  if (!installed_already) {
    auto placed =
        co_await download_replacing(http, std::move(url), target, mod_part_path(*dir / path_from_utf8(filename)),
                                    std::move(expected_sha1), declared_size, std::move(cancel));
    if (!placed) co_return fail(placed.error());
  }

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

}  // namespace

Task<Result<ModEntry>> download_mod(HttpClient& http, fs::path root, std::string instance_id, std::string url,
                                    std::string filename, std::optional<std::string> expected_sha1,
                                    std::optional<ModEntryMeta> meta, std::optional<std::uint64_t> declared_size,
                                    bool enabled, bool may_replace) {
  CancelSignalPtr none;
  co_return co_await place_mod(http, std::move(root), std::move(instance_id), std::move(url), std::move(filename),
                               std::move(expected_sha1), std::move(meta), declared_size, enabled, may_replace,
                               std::move(none));
}

Task<Result<ModEntry>> download_mod(HttpClient& http, fs::path root, std::string instance_id, ModDownload download,
                                    CancelSignalPtr cancel) {
  co_return co_await place_mod(http, std::move(root), std::move(instance_id), std::move(download.url),
                               std::move(download.filename), std::move(download.sha1), std::move(download.meta),
                               download.size, true, false, std::move(cancel));
}

}  // namespace quarn
