#include "modpack/install_mrpack.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "archive/mrpack.hpp"
#include "archive/zip_reader.hpp"
#include "core/atomic_file.hpp"
#include "core/cancel_signal.hpp"
#include "core/download.hpp"
#include "core/download_hash.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/progress.hpp"
#include "core/relative_path.hpp"
#include "core/text_case.hpp"
#include "core/uuid.hpp"
#include "platform/files.hpp"

namespace quarn {

namespace {

// Transfers at once, as for the files of a game version.
constexpr std::size_t kFilesInFlight = 16;
// Overrides that wait for the files are written by one blocking job per batch: up to this many
// files, or the first file that brings the batch's declared bytes past kOverrideBatchBytes.
constexpr std::size_t kOverrideBatchFiles = 256;
constexpr std::uint64_t kOverrideBatchBytes = 16ull << 20;

Loader loader_of(const std::map<std::string, std::string>& deps) {
  if (deps.contains("fabric-loader")) return Loader::Fabric;
  if (deps.contains("quilt-loader")) return Loader::Quilt;
  if (deps.contains("forge")) return Loader::Forge;
  if (deps.contains("neoforge")) return Loader::NeoForge;
  return Loader::Vanilla;
}

constexpr std::string_view kImportPrefix = ".import-";
constexpr std::string_view kImportArchiveSuffix = ".mrpack";
// What the marker holds. An earlier version wrote it inside the import's folder, where a pack's own
// file of that name can be: only a file of exactly this text is taken for one of those.
constexpr std::string_view kMarkerText = "modpack import not finished\n";

// Beside the instance folder, under a name no instance id and no pack entry can take: a marker
// that is still there at start-up without a record tells of an import that was cut off.
fs::path unfinished_marker(const fs::path& root, const std::string& id) {
  return root / "instances" / path_from_utf8(id + std::string(kImportUnfinishedMarker));
}

Status write_unfinished_marker(const fs::path& marker) {
  errno = 0;
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << kMarkerText;
  out.close();
  if (!out) return fail(AppError::io(stream_error(), marker));
  return {};
}

bool is_old_form_marker(const fs::path& marker) {
  std::error_code ec;
  if (fs::symlink_status(marker, ec).type() != fs::file_type::regular || ec) return false;
  auto text = read_file(marker, kMarkerText.size() + 1);
  return text && *text == kMarkerText;
}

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

// Writes overrides into the staging folder, replacing what is there (a downloaded file, or a
// common override that a client one follows). The folders it has made are remembered across
// batches; it is used by one blocking job at a time.
class OverrideWriter {
 public:
  OverrideWriter(zip::Archive& archive, const fs::path& staging) : archive_(archive), staging_(staging) {}

  // `cancel`, when given, ends a write under way once it is cancelled. A failure on the disk
  // names the archive's entry, as the archive's own failures do.
  Status write(const ModpackOverride& file, const CancelSignal* cancel = nullptr) {
    auto target = join_below(staging_, file.name);
    if (!target) return fail(target.error());
    const std::string& entry = archive_.entry(file.entry).name;
    auto disk_failure = [&](AppError e) { return fail(naming_file(std::move(e), entry)); };
    auto folder = target->parent_path();
    if (!made_.contains(folder.native())) {
      if (auto made = ensure_parent_dir_sync(*target); !made) return disk_failure(std::move(made.error()));
      made_.insert(folder.native());
    }
    // Unbuffered: each piece goes to the file as the archive hands it over. Nothing asks the disk
    // to write the file back now (the staging folder is the import's own; thousands of small
    // files are cheaper left to the system).
    std::ofstream out;
    out.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    out.open(*target, std::ios::binary | std::ios::trunc);
    if (!out) return disk_failure(AppError::io(stream_error(), *target));
    auto read = read_override(archive_, file, [&](std::span<const std::byte> piece) -> Status {
      if (cancel && cancel->cancelled()) return fail(AppError::other(Cause::Cancelled, "import cancelled"));
      out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      if (!out) return disk_failure(AppError::io(stream_error(), *target));
      return {};
    });
    errno = 0;
    out.close();
    if (!read) return read;
    if (!out) return disk_failure(AppError::io(stream_error(), *target));
    return {};
  }

 private:
  zip::Archive& archive_;
  const fs::path& staging_;
  std::unordered_set<fs::path::string_type> made_;
};

bool client_skips(const ModpackFile& file) { return file.env && file.env->client == "unsupported"; }

// The manifest's files through the shared download pool, each checked by SHA-1 and, when the
// manifest gives one, SHA-512 as it is written. The page sees "modpack-files" for each file in
// manifest order, once it and every file before it are in place. The first failure (a file, an
// entry that cannot be fetched at all, or a cancel of `cancel` by the overrides) ends the
// transfers under way at once and is the result.
Task<Status> fetch_files(const ProgressReporter& progress, HttpClient& http, const fs::path& staging,
                         const ModpackIndex& index, const ArchiveLimits& limits, CancelSignalPtr cancel) {
  const std::size_t total = index.files.size();
  std::vector<bool> done(total, false);
  std::size_t reported = 0;  // every file before this position is done and reported
  // A file listed again for the same place with the same digests takes no transfer of its own:
  // it is done with the transfer that brings the file (its leader).
  std::vector<std::vector<std::size_t>> followers(total);
  struct Placed {
    std::size_t leader;
    const ModpackHashes* hashes;
  };
  std::unordered_map<std::string, Placed> by_target;
  std::size_t pos = 0;

  auto advance = [&] {
    while (reported < total && done[reported]) {
      bool skipped = client_skips(index.files[reported]);
      ++reported;
      if (!skipped) progress.emit_progress("modpack-files", reported, total);
    }
  };

  DownloadSource next = [&]() -> Result<std::optional<DownloadItem>> {
    while (pos < total) {
      const std::size_t p = pos++;
      const ModpackFile& file = index.files[p];
      if (client_skips(file)) {
        done[p] = true;
        advance();
        continue;
      }
      if (file.downloads.empty())
        return fail(AppError::with_cause(Cause::PackInvalid, "mrpack: no downloads for " + file.path, file.path));
      auto target = join_below(staging, file.path);
      if (!target) return fail(target.error());
      auto key = file_key(*target);
      if (auto it = by_target.find(key); it != by_target.end() && it->second.hashes->sha1 == file.hashes.sha1 &&
                                         it->second.hashes->sha512 == file.hashes.sha512) {
        std::size_t leader = it->second.leader;
        if (done[leader]) {
          done[p] = true;
          advance();
        } else {
          followers[leader].push_back(p);
        }
        continue;
      }
      by_target.insert_or_assign(key, Placed{p, &file.hashes});
      DownloadItem item{file.downloads.front(), std::move(*target), file.hashes.sha1, std::nullopt, p};
      // A body longer than the manifest says ends at once; without a size, at the entry bound.
      item.limit = file.file_size && *file.file_size > 0 ? *file.file_size : limits.zip.max_entry_bytes;
      item.sha512 = file.hashes.sha512;
      item.name = file.path;
      return std::optional<DownloadItem>(std::move(item));
    }
    return std::optional<DownloadItem>{};
  };
  DownloadFinished finished = [&](std::size_t p) {
    done[p] = true;
    for (auto q : followers[p]) done[q] = true;
    advance();
  };
  co_return co_await run_download_pool(http, kFilesInFlight, std::move(next), std::move(finished), nullptr,
                                       std::move(cancel));
}

// The key under which two names of the pack reach one file, also where case does not count;
// none for a name the path check refuses.
std::optional<std::string> place_key(std::string_view name) {
  auto parts = relative_path_parts(name);
  if (!parts) return std::nullopt;
  std::string key;
  for (const auto& part : *parts) {
    if (!key.empty()) key += '/';
    key += path_to_utf8(part);
  }
  // Lower case on top of the file system's own form (upper case on Windows): every name the
  // file system takes for one place has one key, where case counts or not.
  return unicode_lower(platform::file_name_key(key));
}

// Which overrides can be written while the files download: those that touch no place of a
// manifest file (not its file, nor a folder on its way, nor a file where it needs a folder), and
// names the path check refuses, which fail the import there and then. The others wait until the
// files are in place, so that an override still replaces a downloaded file.
std::vector<bool> overrides_free_of_files(const ModpackIndex& index, const std::vector<ModpackOverride>& overrides) {
  std::unordered_set<std::string> files, folders;
  for (const auto& file : index.files) {
    auto key = place_key(file.path);
    if (!key) continue;
    for (auto slash = key->find('/'); slash != std::string::npos; slash = key->find('/', slash + 1))
      folders.insert(key->substr(0, slash));
    files.insert(std::move(*key));
  }
  std::vector<bool> early(overrides.size(), false);
  for (std::size_t k = 0; k < overrides.size(); ++k) {
    auto key = place_key(overrides[k].name);
    if (!key) {
      early[k] = true;
      continue;
    }
    if (files.contains(*key) || folders.contains(*key)) continue;
    bool free = true;
    for (auto slash = key->find('/'); free && slash != std::string::npos; slash = key->find('/', slash + 1))
      free = !files.contains(key->substr(0, slash));
    early[k] = free;
  }
  return early;
}

// Overrides written by one job on the blocking pool while the files download, in archive order.
// Its first failure cancels `cancel` (ending the downloads at once); a cancel from the downloads
// ends it, also in the middle of a file.
class EarlyOverrides {
 public:
  void start(OverrideWriter& writer, const std::vector<ModpackOverride>& overrides, const std::vector<bool>& early,
             CancelSignalPtr cancel) {
    auto& rt = Runtime::shared();
    rt.post_blocking(rt.blocking_pool().get_executor(), [state = state_, &writer, &overrides, &early, cancel] {
      for (std::size_t k = 0; k < overrides.size() && !cancel->cancelled(); ++k) {
        if (!early[k]) continue;
        if (auto written = writer.write(overrides[k], cancel.get()); !written) {
          // Only a failure of its own: one that a cancel caused is not the import's.
          if (cancel->cancel()) state->failed.emplace(written.error());
          break;
        }
      }
      std::move_only_function<void()> wake;
      {
        std::lock_guard lk(state->m);
        state->done = true;
        wake = std::move(state->waiter);
      }
      if (wake) wake();
    });
  }

  // Until the job has ended; then the failure of its own, if it had one.
  Task<std::optional<AppError>> wait() {
    auto init = [state = state_](auto handler) {
      auto resume = [h = std::move(handler)]() mutable {
        auto ex = asio::get_associated_executor(h);
        asio::post(ex, std::move(h));
      };
      std::unique_lock lk(state->m);
      if (state->done) {
        lk.unlock();
        resume();
        return;
      }
      state->waiter = std::move(resume);
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(init, asio::use_awaitable);
    co_return std::move(state_->failed);
  }

 private:
  struct State {
    std::mutex m;
    bool done = false;
    std::move_only_function<void()> waiter;
    std::optional<AppError> failed;  // written by the job before `done`
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Everything that happens inside the staging folder; the caller removes it on failure.
Task<Result<Mrpack>> fill_staging(const ProgressReporter& progress, HttpClient& http, const fs::path& archive_path,
                                  const fs::path& staging, const ArchiveLimits& limits, const std::string& url,
                                  std::optional<zip::Archive>& archive) {
  progress.emit_progress("modpack-download", 0, 1);
  FileFetchOptions bounded;
  bounded.max_bytes = limits.zip.max_archive_bytes;
  bounded.name = "the modpack archive";
  auto fetched = co_await http.fetch_to_file(url, archive_path, std::move(bounded));
  if (!fetched) co_return fail(fetched.error());
  progress.emit_progress("modpack-download", 1, 1);

  auto pack = co_await run_blocking([&]() -> Result<Mrpack> {
    auto opened = zip::Archive::open_file(archive_path, limits.zip);
    if (!opened) return fail(opened.error());
    archive.emplace(std::move(*opened));
    return read_mrpack(*archive, limits);
  });
  if (!pack) co_return fail(pack.error());
  const ModpackIndex& index = pack->index;
  if (!index.dependencies.contains("minecraft"))
    co_return fail(AppError::with_cause(Cause::PackInvalid, "mrpack: no minecraft version in dependencies",
                                        "modrinth.index.json"));
  const auto& overrides = pack->overrides;

  auto early = co_await run_blocking([&]() -> Result<std::vector<bool>> {
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return fail(AppError::io(ec));
    return overrides_free_of_files(index, overrides);
  });
  if (!early) co_return fail(early.error());

  // The first failure of either side cancels the other at once, and is the import's.
  auto cancel = std::make_shared<CancelSignal>();
  OverrideWriter writer(*archive, staging);
  EarlyOverrides early_writes;
  early_writes.start(writer, overrides, *early, cancel);
  auto files = co_await fetch_files(progress, http, staging, index, limits, cancel);
  // Nothing may write into the staging folder once this returns.
  auto early_failed = co_await early_writes.wait();
  if (early_failed) co_return fail(*early_failed);
  if (!files) co_return fail(files.error());

  // The rest in batches, and the events of all, in archive order.
  const std::size_t count = overrides.size();
  for (std::size_t first = 0; first < count;) {
    std::size_t end = first, files_in_batch = 0;
    std::uint64_t bytes = 0;
    while (end < count && files_in_batch < kOverrideBatchFiles && bytes < kOverrideBatchBytes) {
      if (!(*early)[end]) {
        ++files_in_batch;
        bytes += overrides[end].size;
      }
      ++end;
    }
    std::optional<AppError> failed;
    if (files_in_batch > 0) {
      // A failure ends the batch where it happened: the overrides before it are reported.
      auto written = co_await run_blocking([&]() -> Status {
        for (std::size_t i = first; i < end; ++i) {
          if ((*early)[i]) continue;
          if (auto w = writer.write(overrides[i]); !w) {
            end = i;
            return w;
          }
        }
        return {};
      });
      if (!written) failed = written.error();
    }
    for (std::size_t k = first + 1; k <= end; ++k)
      if ((k - 1) % 16 == 0 || k == count) progress.emit_progress("modpack-overrides", k, count);
    if (failed) co_return fail(*failed);
    first = end;
  }
  co_return std::move(*pack);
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
    InstanceStore next = *store;
    Instance& created = next.create(args.name.value_or(index.name), index.dependencies.at("minecraft"), 1024, 4096);
    created.loader = loader_of(index.dependencies);
    created.modpack = ModpackRef{args.project_id, args.version_id, args.version_number, index.name, args.icon_url};
    id = created.id;
    auto dir = instance_dir(root, id);
    auto marker = unfinished_marker(root, id);
    done = co_await run_blocking([&]() -> Status {
      if (!dir) return fail(dir.error());
      if (auto marked = write_unfinished_marker(marker); !marked) return marked;
      std::error_code ec;
      fs::rename(staging, *dir, ec);
      if (ec) return fail(AppError::io(ec));
      return {};
    });
    // An if, not a conditional expression: g++ 12 miscompiles a co_await in one.
    if (done) done = co_await commit_instances(root, *store, std::move(next));
    if (!done) {
      // Neither the record nor its folder outlives a failed import.
      co_await run_blocking([&]() -> Status {
        if (dir) remove_all_quietly(*dir);
        remove_all_quietly(staging);
        // Last: until the folder is gone, the marker tells the next start to remove it.
        remove_all_quietly(marker);
        return {};
      });
    }
  }
  if (!done) co_return fail(done.error());
  co_await run_blocking([&]() -> Status {
    std::error_code ec;
    fs::remove(unfinished_marker(root, id), ec);
    // Left in place, it is removed at the next start, which finds the record.
    if (ec) log()->warn("the import marker of instance {} stays until the next start", id);
    return {};
  });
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

std::size_t remove_unrecorded_imports(const fs::path& root, const InstanceStore& store) {
  auto recorded = [&](const std::string& id) {
    return std::any_of(store.instances.begin(), store.instances.end(), [&](const Instance& i) { return i.id == id; });
  };
  auto is_folder = [](const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory && !ec;
  };
  auto remove_folder = [](const fs::path& folder) {
    std::error_code rm;
    if (fs::remove_all(folder, rm) == 0 || rm) return false;
    log()->info("removed {}, left behind by a modpack import cut off before its instance was saved",
                path_to_utf8(folder));
    return true;
  };
  const auto instances = root / "instances";
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(instances, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());

  std::size_t removed = 0;
  for (const auto& entry : entries) {
    auto name = path_to_utf8(entry.filename());
    std::error_code type_ec;
    auto type = fs::symlink_status(entry, type_ec).type();
    if (type_ec) continue;
    if (type == fs::file_type::regular && name.ends_with(kImportUnfinishedMarker)) {
      // The marker beside the folder.
      auto id = name.substr(0, name.size() - kImportUnfinishedMarker.size());
      if (!is_plain_name(id)) continue;
      auto folder = instances / path_from_utf8(id);
      if (!recorded(id)) {
        if (is_folder(folder) && remove_folder(folder)) ++removed;
        // A link or a file of that name is not the import's: it stays, and so does the marker.
        std::error_code gone;
        if (fs::symlink_status(folder, gone).type() != fs::file_type::not_found) continue;
      }
      // Saved, then cut off before the marker went, the instance is whole; or the folder never
      // took its place.
      std::error_code rm;
      fs::remove(entry, rm);
      continue;
    }
    // The marker inside the folder, as an earlier version wrote it.
    if (type != fs::file_type::directory) continue;
    auto marker = entry / std::string(kImportUnfinishedMarker);
    if (!is_old_form_marker(marker)) continue;
    std::error_code rm;
    if (recorded(name))
      fs::remove(marker, rm);
    else if (remove_folder(entry))
      ++removed;
  }
  return removed;
}

}  // namespace quarn
