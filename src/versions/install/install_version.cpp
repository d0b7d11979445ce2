#include "versions/install/install_version.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download.hpp"
#include "core/download_hash.hpp"
#include "core/http.hpp"
#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "platform/files.hpp"
#include "versions/endpoints.hpp"
#include "versions/install/asset_index.hpp"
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
    return fail(AppError::json(fmt::format("the description of version `{}` gives the id `{}`", version_id, meta->id)));
  return std::move(*meta);
}

// The reports of stages that run side by side, put out in the stages' order: a stage's reports
// are held until every earlier stage has ended well, and dropped when one of them fails.
class StageEvents {
 public:
  StageEvents(const ProgressReporter& reporter, std::size_t stages)
      : reporter_(reporter), ended_(stages, false), held_(stages) {}

  void report(std::size_t stage, std::string_view name, std::uint64_t current, std::uint64_t total) {
    std::lock_guard lk(m_);
    if (stage == current_)
      reporter_.emit_progress(name, current, total);
    else
      held_[stage].push_back({std::string(name), current, total});
  }

  // Adds `weight` finished items to a counted stage, reporting each step that is crossed.
  void count(std::size_t stage, std::string_view name, std::uint64_t& done, std::uint64_t total, std::uint64_t weight,
             std::uint64_t step) {
    for (std::uint64_t i = 0; i < weight; ++i) {
      ++done;
      if (total != 0 && done <= total && (done % step == 0 || done == total)) report(stage, name, done, total);
    }
  }

  // The stage has ended well: the reports of the stages after it may follow.
  void end(std::size_t stage) {
    std::lock_guard lk(m_);
    ended_[stage] = true;
    while (current_ < ended_.size() && ended_[current_]) {
      ++current_;
      if (current_ == ended_.size()) break;
      for (const auto& e : held_[current_]) reporter_.emit_progress(e.name, e.current, e.total);
      held_[current_].clear();
    }
  }

 private:
  struct Held {
    std::string name;
    std::uint64_t current;
    std::uint64_t total;
  };
  std::mutex m_;
  const ProgressReporter& reporter_;
  std::size_t current_ = 0;
  std::vector<bool> ended_;
  std::vector<std::vector<Held>> held_;
};

// The stages after the description, in the order their reports are put out.
enum Stage : std::size_t { kClientStage, kLibrariesStage, kAssetsStage, kStages };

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
  // The description is read whole into memory: it gets the limit of a body kept in memory.
  if (auto got = co_await download_to_part(http, entry.url, staged, expected, http.config().max_body_bytes); !got)
    co_return fail(got.error());
  auto text = co_await read_async(staged);
  if (!text) co_return fail(text.error());
  auto meta = parse_meta(*text, entry.id);
  // The server's description, not the launcher's own data, is what did not read.
  if (!meta) meta = fail(unreadable_answer_at(entry.url, meta.error()));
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

Task<Status> install_libraries(HttpClient& http, const fs::path& root, const VersionMeta& meta, StageEvents& events,
                               const std::atomic<bool>* stop) {
  // One job per distinct file; a library listed twice shares its file's job but counts twice.
  std::vector<DownloadItem> jobs;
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
    jobs.push_back(DownloadItem{art.url, libraries_dir(root) / *rel, art.sha1, art.size, jobs.size()});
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
      [&]() -> Result<std::optional<DownloadItem>> {
        if (next == jobs.size()) return std::optional<DownloadItem>{};
        return std::optional<DownloadItem>(jobs[next++]);
      },
      [&](std::size_t tag) { events.count(kLibrariesStage, "libraries", done, total, weights[tag], 4); }, stop);
  co_return stage;
}

Task<Status> install_assets(HttpClient& http, const fs::path& root, const AssetIndex& index, StageEvents& events,
                            const std::atomic<bool>* stop) {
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
      [&]() -> Result<std::optional<DownloadItem>> {
        while (pos < index.objects.size()) {
          const auto& [name, value] = index.objects[pos++];
          auto obj = read_asset_object(index, *value);
          if (!obj) return fail(obj.error());
          // The object's folder is named by its first two characters; both names must stay plain.
          if (obj->hash.size() < 2 || !is_plain_name(obj->hash) || !is_plain_name(obj->hash.substr(0, 2)))
            return fail(AppError::with_cause(Cause::UnsafePath,
                                             fmt::format("unsafe path in asset index: {}", obj->hash), obj->hash));
          if (auto it = by_hash.find(obj->hash); it != by_hash.end()) {
            auto& shared = objects[it->second];
            if (shared.finished)
              events.count(kAssetsStage, "assets", done, total, 1, 50);
            else
              ++shared.waiting;
            continue;
          }
          std::string prefix = obj->hash.substr(0, 2);
          std::string url = fmt::format("{}/{}/{}", endpoints::kAssetObjectsOrigin, prefix, obj->hash);
          fs::path dest = objects_dir / prefix / obj->hash;
          by_hash.emplace(obj->hash, objects.size());
          objects.push_back({});
          return std::optional<DownloadItem>(
              DownloadItem{std::move(url), std::move(dest), obj->hash, obj->size, objects.size() - 1});
        }
        return std::optional<DownloadItem>{};
      },
      [&](std::size_t tag) {
        auto& o = objects[tag];
        o.finished = true;
        events.count(kAssetsStage, "assets", done, total, std::exchange(o.waiting, 0), 50);
      },
      stop);
  co_return stage;
}

Task<Status> fetch_client(HttpClient& http, const VersionMeta& meta, const fs::path& vdir, const std::string& id,
                          StageEvents& events) {
  const auto& client = meta.downloads.client;
  if (auto r =
          co_await ensure_downloaded(http, client.url, vdir / path_from_utf8(id + ".jar"), client.sha1, client.size);
      !r)
    co_return fail(r.error());
  events.report(kClientStage, "client", 1, 1);
  events.end(kClientStage);
  co_return Status{};
}

Task<Status> fetch_libraries(HttpClient& http, const fs::path& root, const VersionMeta& meta, StageEvents& events,
                             const std::atomic<bool>* stop) {
  if (auto r = co_await install_libraries(http, root, meta, events, stop); !r) co_return fail(r.error());
  events.end(kLibrariesStage);
  co_return Status{};
}

Task<Status> fetch_assets(HttpClient& http, const fs::path& root, const VersionMeta& meta, StageEvents& events,
                          const std::atomic<bool>* stop) {
  const auto& ref = meta.asset_index;
  if (!is_plain_name(ref.id))
    co_return fail(
        AppError::with_cause(Cause::UnsafePath, fmt::format("unsafe path in asset index id: {}", ref.id), ref.id));
  const fs::path index_path = asset_indexes_dir(root) / path_from_utf8(ref.id + ".json");
  // Read whole into memory below: the limit of a body kept in memory.
  if (auto r = co_await download_to_part(http, ref.url, index_path, ref.sha1, http.config().max_body_bytes); !r)
    co_return fail(r.error());
  auto index_text = co_await read_async(index_path);
  if (!index_text) co_return fail(index_text.error());
  auto index = parse_asset_index(*index_text);
  if (!index) co_return fail(unreadable_answer_at(ref.url, index.error()));
  if (stop->load()) co_return Status{};
  if (auto r = co_await install_assets(http, root, *index, events, stop); !r) {
    if (failure_cause(r.error()) == Cause::DataUnreadable) co_return fail(unreadable_answer_at(ref.url, r.error()));
    co_return fail(r.error());
  }
  events.end(kAssetsStage);
  co_return Status{};
}

// Tasks of one install that run side by side. The first failure sets `stop` (the download pools
// then start nothing more) and is what wait() returns, once every task has ended.
class Branches {
 public:
  std::atomic<bool> stop{false};

  void spawn(const asio::any_io_executor& ex, Task<Status> task) {
    {
      std::lock_guard lk(m_);
      ++running_;
    }
    asio::co_spawn(ex, std::move(task), [this](std::exception_ptr e, Status r) {
      if (e) r = fail(AppError::other(Cause::LauncherFault, "install task failed"));
      std::move_only_function<void()> wake;
      {
        std::lock_guard lk(m_);
        if (!r && !first_error_) {
          first_error_ = r.error();
          stop.store(true);
        }
        if (--running_ == 0) wake = std::move(waiter_);
      }
      if (wake) wake();
    });
  }

  Task<Status> wait() {
    auto init = [this](auto handler) {
      auto resume = [h = std::move(handler)]() mutable {
        auto hex = asio::get_associated_executor(h);
        asio::post(hex, std::move(h));
      };
      std::unique_lock lk(m_);
      if (running_ == 0) {
        lk.unlock();
        resume();
        return;
      }
      waiter_ = std::move(resume);
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(init, asio::use_awaitable);
    if (first_error_) co_return fail(*first_error_);
    co_return Status{};
  }

 private:
  std::mutex m_;
  std::size_t running_ = 0;
  std::optional<AppError> first_error_;
  std::move_only_function<void()> waiter_;
};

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

  // The client jar, the libraries and the assets are fetched side by side (the objects as soon
  // as the index is read); their reports still come in the stages' order.
  StageEvents events(reporter, kStages);
  Branches branches;
  auto ex = co_await asio::this_coro::executor;
  branches.spawn(ex, fetch_client(http, *meta, vdir, id, events));
  branches.spawn(ex, fetch_libraries(http, root, *meta, events, &branches.stop));
  branches.spawn(ex, fetch_assets(http, root, *meta, events, &branches.stop));
  if (auto r = co_await branches.wait(); !r) co_return fail(r.error());

  // The marker vouches for every file: their bytes reach the disk before it does.
  if (auto r = co_await run_blocking([&] { return platform::sync_filesystem(root); }); !r) co_return fail(r.error());
  if (auto r = co_await write_file_atomic_async(marker_path, "1"); !r) co_return fail(r.error());
  co_return meta;
}

}  // namespace

Task<Result<VersionMeta>> install_version(HttpClient& http, fs::path root, std::string version_id,
                                          ProgressReporter reporter) {
  if (auto made = co_await create_data_dirs(root); !made) co_return fail(made.error());
  auto vdir = version_dir(root, version_id);
  if (!vdir) co_return fail(vdir.error());
  auto made = co_await ensure_dir(*vdir);
  if (!made) co_return fail(made.error());

  auto lock = co_await lock_install(path_lock_key(*vdir));
  auto installed = co_await install_locked(http, root, version_id, *vdir, reporter);
  co_return installed;
}

}  // namespace quarn
