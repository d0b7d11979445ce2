#include "modpack/install_mrpack.hpp"

#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "archive/mrpack.hpp"
#include "archive/zip_reader.hpp"
#include "core/download.hpp"
#include "core/logging.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/progress.hpp"
#include "core/relative_path.hpp"
#include "core/uuid.hpp"

namespace quarn {

namespace {

constexpr std::string_view kManifest = "modrinth.index.json";
constexpr std::string_view kOverrides = "overrides/";

// What the archive holds: its manifest, and where its override files are (they are streamed
// out one at a time later, never held together in memory).
struct PackContents {
  ModpackIndex index;
  std::vector<std::pair<std::string, std::size_t>> overrides;  // name after "overrides/", entry index
};

Result<PackContents> read_pack(zip::Archive& archive, const ArchiveLimits& limits) {
  PackContents out;
  std::optional<std::string> manifest;
  std::uint64_t override_bytes = 0;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto stream = archive.open(i);
    if (!stream) return fail(stream.error());
    const std::string& name = archive.entry(i).name;
    if (name == kManifest) {
      auto data = stream->read_all();
      if (!data) return fail(data.error());
      manifest = std::move(*data);
    } else if (name.starts_with(kOverrides)) {
      std::string rest = name.substr(kOverrides.size());
      if (rest.empty() || name.ends_with('/')) continue;
      override_bytes += archive.entry(i).uncompressed_size;
      if (override_bytes > limits.max_overrides_bytes)
        return fail(AppError::zip(fmt::format("override files of the pack exceed the limit of {} bytes",
                                              limits.max_overrides_bytes)));
      out.overrides.emplace_back(std::move(rest), i);
    }
  }
  if (!manifest) return fail(AppError::other("mrpack: missing modrinth.index.json"));
  auto index = parse_modpack_index(*manifest);
  if (!index) return fail(AppError::json(index.error()));
  out.index = std::move(*index);
  return out;
}

Loader loader_of(const std::map<std::string, std::string>& deps) {
  if (deps.contains("fabric-loader")) return Loader::Fabric;
  if (deps.contains("quilt-loader")) return Loader::Quilt;
  if (deps.contains("forge")) return Loader::Forge;
  if (deps.contains("neoforge")) return Loader::NeoForge;
  return Loader::Vanilla;
}

constexpr std::string_view kImportPrefix = ".import-";
constexpr std::string_view kImportArchiveSuffix = ".mrpack";

// The 8-4-4-4-12 form of new_uuid_v4, lower-case hex digits.
bool is_lower_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = s[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void remove_all_quietly(const fs::path& p) {
  std::error_code ignore;
  fs::remove_all(p, ignore);
}

// One override written through a temporary file beside its target, replacing what is there.
Status write_override(zip::Archive& archive, std::size_t index, const fs::path& target) {
  if (auto made = ensure_parent_dir_sync(target); !made) return made;
  auto stream = archive.open(index);
  if (!stream) return fail(stream.error());
  auto temp = target;
  temp += ".override-" + new_uuid_v4();
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(AppError::io(stream_error()));
    std::vector<std::byte> buf(1 << 16);
    for (;;) {
      auto n = stream->read(buf);
      if (!n) {
        out.close();
        remove_all_quietly(temp);
        return fail(AppError::io_message(display_app_error(n.error())));
      }
      if (*n == 0) break;
      out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(*n));
      if (!out) {
        auto ec = stream_error();
        out.close();
        remove_all_quietly(temp);
        return fail(AppError::io(ec));
      }
    }
    out.flush();
    if (!out) {
      auto ec = stream_error();
      out.close();
      remove_all_quietly(temp);
      return fail(AppError::io(ec));
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    remove_all_quietly(temp);
    return fail(AppError::io(ec));
  }
  return {};
}

// Everything that happens inside the staging folder; the caller removes it on failure.
Task<Result<PackContents>> fill_staging(const ProgressReporter& progress, HttpClient& http, const fs::path& archive_path,
                                        const fs::path& staging, const ArchiveLimits& limits, const std::string& url,
                                        std::optional<zip::Archive>& archive) {
  progress.emit_progress("modpack-download", 0, 1);
  auto fetched = co_await http.fetch_to_file(url, archive_path);
  if (!fetched) co_return fail(fetched.error());
  progress.emit_progress("modpack-download", 1, 1);

  auto contents = co_await run_blocking([&]() -> Result<PackContents> {
    auto opened = zip::Archive::open_file(archive_path, limits.zip);
    if (!opened) return fail(opened.error());
    archive.emplace(std::move(*opened));
    return read_pack(*archive, limits);
  });
  if (!contents) co_return fail(contents.error());
  const ModpackIndex& index = contents->index;
  if (!index.dependencies.contains("minecraft"))
    co_return fail(AppError::other("mrpack: no minecraft version in dependencies"));

  auto made = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
  });
  if (!made) co_return fail(made.error());

  const auto total = static_cast<std::uint64_t>(index.files.size());
  for (std::uint64_t pos = 1; pos <= total; ++pos) {
    const ModpackFile& file = index.files[pos - 1];
    if (file.env && file.env->client == "unsupported") continue;
    if (file.downloads.empty()) co_return fail(AppError::other("mrpack: no downloads for " + file.path));
    auto target = join_below(staging, file.path);
    if (!target) co_return fail(target.error());
    // A file already in place with the right SHA-1 (the same path listed twice) is not fetched again.
    auto placed = co_await download_to_part(http, file.downloads.front(), *target, file.hashes.sha1);
    if (!placed) co_return fail(placed.error());
    if (file.hashes.sha512) {
      auto checked = co_await run_blocking([&]() -> Status {
        auto digest = sha512_file_hex(*target);
        if (!digest) return fail(digest.error());
        if (*digest != *file.hashes.sha512) {
          remove_all_quietly(*target);
          return fail(AppError::hash_mismatch(path_to_utf8(*target)));
        }
        return {};
      });
      if (!checked) co_return fail(checked.error());
    }
    progress.emit_progress("modpack-files", pos, total);
  }

  const auto count = static_cast<std::uint64_t>(contents->overrides.size());
  for (std::uint64_t k = 1; k <= count; ++k) {
    const auto& [name, entry] = contents->overrides[k - 1];
    auto target = join_below(staging, name);
    if (!target) co_return fail(target.error());
    auto written = co_await run_blocking([&]() -> Status { return write_override(*archive, entry, *target); });
    if (!written) co_return fail(written.error());
    if ((k - 1) % 16 == 0 || k == count) progress.emit_progress("modpack-overrides", k, count);
  }
  co_return std::move(*contents);
}

}  // namespace

Task<Result<std::string>> install_mrpack(AppHandlePtr events, HttpClient& http, fs::path root,
                                         Locked<InstanceStore>& instances, ArchiveLimits limits,
                                         InstallModpackArgs args) {
  ProgressReporter progress(std::move(events), std::string(kModpackProgressId));
  // The staging folder and the archive live beside the instance folders, under names no
  // instance id can take (a leading dot), so a crash leaves nothing that looks like an instance.
  auto token = new_uuid_v4();
  auto staging = root / "instances" / (std::string(kImportPrefix) + token);
  auto archive_path = root / "instances" / (std::string(kImportPrefix) + token + std::string(kImportArchiveSuffix));
  std::optional<zip::Archive> archive;

  auto contents = co_await fill_staging(progress, http, archive_path, staging, limits, args.mrpack_url, archive);
  archive.reset();
  co_await run_blocking([&]() -> Status {
    remove_all_quietly(archive_path);
    return {};
  });
  if (!contents) {
    co_await run_blocking([&]() -> Status {
      remove_all_quietly(staging);
      return {};
    });
    co_return fail(contents.error());
  }

  const ModpackIndex& index = contents->index;
  std::string id;
  Status done;
  {
    auto store = co_await instances.lock();
    Instance& created = store->create(args.name.value_or(index.name), index.dependencies.at("minecraft"), 1024, 4096);
    created.loader = loader_of(index.dependencies);
    created.modpack = ModpackRef{args.project_id, args.version_id, args.version_number, index.name, args.icon_url};
    id = created.id;
    auto dir = instance_dir(root, id);
    auto moved = co_await run_blocking([&]() -> Status {
      if (!dir) return fail(dir.error());
      std::error_code ec;
      fs::rename(staging, *dir, ec);
      if (ec) return fail(AppError::io(ec));
      return {};
    });
    done = moved ? co_await save_instances(root, *store) : moved;
    if (!done) {
      // Neither the record nor its folder outlives a failed import.
      store->remove(id);
      co_await run_blocking([&]() -> Status {
        if (dir) remove_all_quietly(*dir);
        remove_all_quietly(staging);
        return {};
      });
    }
  }
  if (!done) co_return fail(done.error());
  co_return id;
}

bool is_import_work_name(std::string_view name) {
  if (!name.starts_with(kImportPrefix)) return false;
  name.remove_prefix(kImportPrefix.size());
  if (name.ends_with(kImportArchiveSuffix)) name.remove_suffix(kImportArchiveSuffix.size());
  return is_lower_uuid(name);
}

std::size_t remove_abandoned_imports(const fs::path& root) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(root / "instances", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    auto name = path_to_utf8(entry.path().filename());
    if (!is_import_work_name(name)) continue;
    std::error_code type_ec;
    auto type = entry.symlink_status(type_ec).type();
    if (type_ec) continue;
    bool archive = name.ends_with(kImportArchiveSuffix);
    if (archive ? type != fs::file_type::regular : type != fs::file_type::directory) continue;
    std::error_code rm;
    if (fs::remove_all(entry.path(), rm) > 0 && !rm) {
      ++removed;
      log()->info("removed {}, left behind by an interrupted modpack import", path_to_utf8(entry.path()));
    }
  }
  return removed;
}

}  // namespace quarn
