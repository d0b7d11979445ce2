#include "versions/install/install_version.hpp"

#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "versions/endpoints.hpp"
#include "versions/install/asset_index.hpp"
#include "versions/install/download_pool.hpp"
#include "versions/install/install_lock.hpp"
#include "versions/install/relative_path.hpp"
#include "versions/libraries.hpp"
#include "versions/manifest.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

bool exists_now(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

Task<Result<std::string>> read_async(fs::path path) {
  auto text = co_await run_blocking([&] { return read_file(path); });
  co_return text;
}

// The description must be the one asked for: its own id names the client jar on the class path.
Result<VersionMeta> parse_meta(std::string_view text, const std::string& version_id) {
  auto meta = parse_version_meta(text);
  if (!meta) return fail(AppError::json(meta.error()));
  if (meta->id != version_id)
    return fail(AppError::json(
        fmt::format("the description of version `{}` gives the id `{}`", version_id, meta->id)));
  return std::move(*meta);
}

// Adds `weight` finished items to a counted stage, reporting each step that is crossed.
void count_finished(const ProgressReporter& reporter, std::string_view stage, std::uint64_t& done,
                    std::uint64_t total, std::uint64_t weight, std::uint64_t step) {
  for (std::uint64_t i = 0; i < weight; ++i) report_counted(reporter, stage, ++done, total, step);
}

// The stored description when it is the one the manifest names and reads; else the server's,
// verified against the manifest's digest and read before it replaces anything on disk.
Task<Result<VersionMeta>> obtain_description(HttpClient& http, const VersionEntry& entry, fs::path desc_path) {
  std::optional<std::string> expected;
  if (!entry.sha1.empty()) expected = entry.sha1;

  if (exists_now(desc_path)) {
    auto text = co_await read_async(desc_path);
    if (!text) co_return fail(text.error());
    if (!expected || sha1_hex(*text) == *expected) {
      if (auto meta = parse_meta(*text, entry.id)) co_return meta;
    }
  }

  fs::path staged = desc_path;
  staged += ".new";
  co_await run_blocking([&]() -> Status {
    std::error_code ignore;
    fs::remove(staged, ignore);
    return {};
  });
  if (auto got = co_await download_to_part(http, entry.url, staged, expected); !got) co_return fail(got.error());
  auto text = co_await read_async(staged);
  if (!text) co_return fail(text.error());
  auto meta = parse_meta(*text, entry.id);
  auto kept = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    if (!meta) {
      fs::remove(staged, ec);
      return {};
    }
    fs::rename(staged, desc_path, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
  });
  if (!meta) co_return fail(meta.error());
  if (!kept) co_return fail(kept.error());
  co_return meta;
}

Task<Status> install_libraries(HttpClient& http, const fs::path& root, const VersionMeta& meta,
                               const ProgressReporter& reporter) {
  // One job per distinct file; a library listed twice shares its file's job but counts twice.
  std::vector<PoolJob> jobs;
  std::vector<std::uint64_t> weights;
  std::unordered_map<std::string, std::size_t> by_path;
  for (const auto& lib : meta.libraries) {
    if (!library_rules_allow(lib)) continue;
    if (!lib.downloads || !lib.downloads->artifact) continue;
    const auto& art = *lib.downloads->artifact;
    auto rel = check_relative_path(art.path, "library path");
    if (!rel) co_return fail(rel.error());
    auto key = path_to_utf8(rel->lexically_normal());
    if (auto it = by_path.find(key); it != by_path.end()) {
      ++weights[it->second];
      continue;
    }
    by_path.emplace(key, jobs.size());
    jobs.push_back(PoolJob{art.url, libraries_dir(root) / *rel, art.sha1, art.size, jobs.size()});
    weights.push_back(1);
  }
  std::uint64_t total = 0;
  for (auto w : weights) total += w;
  if (jobs.empty()) co_return Status{};

  std::size_t next = 0;
  std::uint64_t done = 0;
  std::size_t limit = jobs.size();
  Status stage = co_await run_download_pool(
      http, limit,
      [&]() -> Result<std::optional<PoolJob>> {
        if (next == jobs.size()) return std::optional<PoolJob>{};
        return std::optional<PoolJob>(jobs[next++]);
      },
      [&](std::size_t tag) { count_finished(reporter, "libraries", done, total, weights[tag], 4); });
  co_return stage;
}

Task<Status> install_assets(HttpClient& http, const fs::path& root, const AssetIndex& index,
                            const ProgressReporter& reporter) {
  struct Object {
    std::uint64_t waiting = 1;  // index entries that name this object
    bool finished = false;
  };
  const std::uint64_t total = index.objects.size();
  std::uint64_t done = 0;
  std::size_t pos = 0;
  std::vector<Object> objects;
  std::unordered_map<std::string, std::size_t> by_hash;
  const fs::path objects_dir = asset_objects_dir(root);

  Status stage = co_await run_download_pool(
      http, kAssetDownloadsInFlight,
      [&]() -> Result<std::optional<PoolJob>> {
        while (pos < index.objects.size()) {
          const auto& [name, value] = index.objects[pos++];
          auto obj = read_asset_object(index, *value);
          if (!obj) return fail(obj.error());
          // The object's folder is named by its first two characters; both names must stay plain.
          if (obj->hash.size() < 2 || !is_plain_name(obj->hash) || !is_plain_name(obj->hash.substr(0, 2)))
            return fail(AppError::other(fmt::format("unsafe path in asset index: {}", obj->hash)));
          if (auto it = by_hash.find(obj->hash); it != by_hash.end()) {
            auto& shared = objects[it->second];
            if (shared.finished) count_finished(reporter, "assets", done, total, 1, 50);
            else ++shared.waiting;
            continue;
          }
          std::string prefix = obj->hash.substr(0, 2);
          std::string url = fmt::format("{}/{}/{}", endpoints::kAssetObjectsOrigin, prefix, obj->hash);
          fs::path dest = objects_dir / prefix / obj->hash;
          by_hash.emplace(obj->hash, objects.size());
          objects.push_back({});
          return std::optional<PoolJob>(PoolJob{std::move(url), std::move(dest), obj->hash, obj->size, objects.size() - 1});
        }
        return std::optional<PoolJob>{};
      },
      [&](std::size_t tag) {
        auto& o = objects[tag];
        o.finished = true;
        count_finished(reporter, "assets", done, total, std::exchange(o.waiting, 0), 50);
      });
  co_return stage;
}

Task<Result<VersionMeta>> install_locked(HttpClient& http, const fs::path& root, const std::string& id,
                                         const fs::path& vdir, const ProgressReporter& reporter) {
  const fs::path desc_path = vdir / path_from_utf8(id + ".json");
  const fs::path marker_path = vdir / kInstalledMarker;

  if (exists_now(marker_path) && exists_now(desc_path)) {
    auto text = co_await read_async(desc_path);
    if (!text) co_return fail(text.error());
    // A stored description that no longer reads is replaced by a fresh install below rather than
    // failing every later launch.
    if (auto meta = parse_meta(*text, id)) {
      reporter.emit_stage_done("ready");
      co_return meta;
    }
  }
  // From here on the version counts as not installed until the very end.
  if (auto r = co_await run_blocking([&]() -> Status {
        std::error_code ec;
        fs::remove(marker_path, ec);
        if (ec) return fail(AppError::io(ec));
        return {};
      });
      !r)
    co_return fail(r.error());

  auto manifest = co_await fetch_version_manifest(http);
  if (!manifest) co_return fail(manifest.error());
  const VersionEntry* entry = nullptr;
  for (const auto& e : manifest->versions)
    if (e.id == id) {
      entry = &e;
      break;
    }
  if (!entry) co_return fail(AppError::version_not_found(id));
  reporter.emit_stage_done("manifest");

  auto meta = co_await obtain_description(http, *entry, desc_path);
  if (!meta) co_return fail(meta.error());

  const auto& client = meta->downloads.client;
  if (auto r = co_await ensure_downloaded(http, client.url, vdir / path_from_utf8(id + ".jar"), client.sha1, client.size);
      !r)
    co_return fail(r.error());
  reporter.emit_stage_done("client");

  if (auto r = co_await install_libraries(http, root, *meta, reporter); !r) co_return fail(r.error());

  const auto& ref = meta->asset_index;
  if (!is_plain_name(ref.id))
    co_return fail(AppError::other(fmt::format("unsafe path in asset index id: {}", ref.id)));
  const fs::path index_path = asset_indexes_dir(root) / path_from_utf8(ref.id + ".json");
  if (auto r = co_await download_to_part(http, ref.url, index_path, ref.sha1); !r) co_return fail(r.error());
  auto index_text = co_await read_async(index_path);
  if (!index_text) co_return fail(index_text.error());
  auto index = parse_asset_index(*index_text);
  if (!index) co_return fail(index.error());

  if (auto r = co_await install_assets(http, root, *index, reporter); !r) co_return fail(r.error());

  if (auto r = co_await write_file_atomic_async(marker_path, "1"); !r) co_return fail(r.error());
  co_return meta;
}

}  // namespace

Task<Result<VersionMeta>> install_version(std::shared_ptr<HttpClient> http, fs::path root, std::string version_id,
                                          ProgressReporter reporter) {
  if (auto made = co_await create_data_dirs(root); !made) co_return fail(made.error());
  auto vdir = version_dir(root, version_id);
  if (!vdir) co_return fail(vdir.error());
  auto made = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    fs::create_directories(*vdir, ec);
    std::error_code again;
    if (ec && !fs::is_directory(*vdir, again)) return fail(AppError::io(ec));
    return {};
  });
  if (!made) co_return fail(made.error());

  std::error_code ec;
  auto abs = fs::absolute(*vdir, ec);
  auto lock = co_await lock_install(path_to_utf8((ec ? *vdir : abs).lexically_normal()));
  auto installed = co_await install_locked(*http, root, version_id, *vdir, reporter);
  co_return installed;
}

}  // namespace quarn
