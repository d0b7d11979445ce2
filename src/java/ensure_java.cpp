#include "java/ensure_java.hpp"

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download.hpp"
#include "core/download_hash.hpp"
#include "core/http.hpp"
#include "core/keyed_lock.hpp"
#include "core/paths.hpp"
#include "java/java_probe.hpp"
#include "java/runtime_manifest.hpp"
#include "platform/platform.hpp"
#include "versions/document.hpp"
#include "versions/endpoints.hpp"
#include "versions/install/install_lock.hpp"
#include "versions/install/relative_path.hpp"

namespace quarn {

namespace fs = std::filesystem;

Result<fs::path> runtime_dir(const fs::path& root, std::string_view component) {
  if (!is_plain_name(component))
    return fail(AppError::with_cause(Cause::UnsafePath, fmt::format("unsafe path in runtime component: {}", component),
                                     std::string(component)));
  return java_dir(root) / path_from_utf8(component);
}

fs::path runtime_executable(const fs::path& runtime_folder) {
  return runtime_folder / "bin" / platform::java_executable_name;
}

namespace {

// Runtime files fetched at once, as many as asset objects.
constexpr std::size_t kRuntimeDownloadsInFlight = 16;

// A published document fetched whole; every failure, a body that does not parse included, is
// Http. With a digest the body must match it.
Task<Result<Json>> fetch_document(HttpClient& http, std::string url, std::optional<std::string> sha1) {
  auto response = co_await http.get(url);
  if (!response) co_return fail(response.error());
  auto ok = check_status(std::move(*response));
  if (!ok) co_return fail(ok.error());
  if (sha1 && sha1_hex(ok->body) != *sha1) co_return fail(AppError::hash_mismatch(url));
  auto doc = versions_detail::parse_published_json(ok->body);
  if (!doc) co_return fail(unreadable_answer(*ok, doc.error()));
  co_return std::move(doc->value);
}

// True when no folder between the runtime folder and the entry's own folder is a link: a link
// there would put the entry elsewhere than its key says.
bool folder_as_named(const fs::path& folder, const fs::path& relative) {
  fs::path p = folder;
  for (auto it = relative.begin(); it != relative.end() && std::next(it) != relative.end(); ++it) {
    p /= *it;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(p, ec))) return false;
  }
  return true;
}

// A link of the runtime, made only when it points inside the runtime folder.
Status place_link(const fs::path& folder, const RuntimeEntry& e) {
  if (!link_target_stays_inside(e.key, e.link_target)) return {};
  fs::path at = folder / e.relative;
  if (auto made = ensure_parent_dir_sync(at); !made) return made;
  if (!folder_as_named(folder, e.relative)) return {};
  fs::path target = path_from_utf8(e.link_target);
  std::error_code ec;
  auto st = fs::symlink_status(at, ec);
  if (fs::is_symlink(st)) {
    if (fs::read_symlink(at, ec) == target && !ec) return {};
    fs::remove(at, ec);
  } else if (fs::exists(st)) {
    fs::remove(at, ec);
    if (ec) return fail(AppError::io(ec));
  }
  fs::create_symlink(target, at, ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

Status make_executable(const fs::path& file) {
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                  ec);
  if (ec) return fail(AppError::io(ec));
  return {};
}

Task<Result<fs::path>> install_runtime_locked(HttpClient& http, const fs::path& folder, const std::string& component,
                                              const ProgressReporter& reporter) {
  const std::string platform = platform::java_runtime_platform;
  reporter.emit_progress("java-manifest", 0, 1);
  auto index = co_await fetch_document(
      http, std::string(endpoints::kVersionMetaOrigin) + std::string(kJavaRuntimeIndexPath), std::nullopt);
  if (!index) co_return fail(index.error());
  auto ref = find_runtime_manifest(*index, platform, component);
  if (!ref) co_return fail(ref.error());
  reporter.emit_java_manifest_stage();

  auto manifest = co_await fetch_document(http, ref->url, ref->sha1);
  if (!manifest) co_return fail(manifest.error());
  auto entries = read_runtime_manifest(*manifest);
  if (!entries) {
    // The service's manifest is at fault; only an unsafe name keeps its own cause.
    if (failure_cause(entries.error()) == Cause::UnsafePath) co_return fail(entries.error());
    co_return fail(unreadable_answer_at(ref->url, entries.error()));
  }

  const fs::path marker = folder / kRuntimeCompleteMarker;
  if (auto r = co_await run_blocking([&]() -> Status {
        std::error_code ec;
        fs::remove(marker, ec);
        if (ec) return fail(AppError::io(ec));
        return ensure_dir_sync(folder);
      });
      !r)
    co_return fail(r.error());

  // Every entry counts once towards the progress: the folders first, then the files as they
  // arrive (several at a time), then the links, made last so that none can lead a file elsewhere.
  const std::uint64_t total = entries->size();
  std::uint64_t done = 0;
  std::vector<const RuntimeEntry*> files;
  auto made = co_await run_blocking([&]() -> Status {
    for (const auto& e : *entries) {
      if (e.kind == RuntimeEntryKind::File) {
        files.push_back(&e);
        continue;
      }
      if (e.kind == RuntimeEntryKind::Link) continue;
      if (e.kind == RuntimeEntryKind::Directory) {
        if (auto r = ensure_dir_sync(folder / e.relative); !r) return r;
      }
      report_counted(reporter, "java", ++done, total, 8);
    }
    return {};
  });
  if (!made) co_return fail(made.error());

  std::size_t next = 0;
  auto fetched = co_await run_download_pool(
      http, kRuntimeDownloadsInFlight,
      [&]() -> Result<std::optional<DownloadItem>> {
        if (next == files.size()) return std::optional<DownloadItem>{};
        const auto& e = *files[next];
        DownloadItem item{e.url, folder / e.relative, e.sha1, std::nullopt, next++};
        // The manifest's size bounds the body; a present file is still judged by its digest.
        item.limit = e.size;
        return std::optional<DownloadItem>(std::move(item));
      },
      [&](std::size_t) { report_counted(reporter, "java", ++done, total, 8); });
  if (!fetched) co_return fail(fetched.error());

  auto finished = co_await run_blocking([&]() -> Status {
    for (const auto* e : files)
      if (e->executable)
        if (auto r = make_executable(folder / e->relative); !r) return r;
    for (const auto& e : *entries) {
      if (e.kind != RuntimeEntryKind::Link) continue;
      if (auto r = place_link(folder, e); !r) return r;
      report_counted(reporter, "java", ++done, total, 8);
    }
    return {};
  });
  if (!finished) co_return fail(finished.error());

  if (auto r = co_await write_file_atomic_async(marker, "1"); !r) co_return fail(r.error());
  co_return runtime_executable(folder);
}

// Installs share one table of locks; the prefix keeps a runtime folder's key apart from the others.
std::string runtime_lock_key(const fs::path& folder) { return "java-runtime:" + path_lock_key(folder); }

}  // namespace

Task<Result<fs::path>> install_java_runtime(HttpClient& http, fs::path root, std::string component,
                                            ProgressReporter reporter) {
  auto folder = runtime_dir(root, component);
  if (!folder) co_return fail(folder.error());
  auto lock = co_await lock_install(runtime_lock_key(*folder));
  auto installed = co_await install_runtime_locked(http, *folder, component, reporter);
  co_return installed;
}

Task<Result<JavaInstall>> ensure_java(HttpClient& http, fs::path root, JavaVersionRef required,
                                      ProgressReporter reporter) {
  const std::uint32_t major = required.major_version;
  const fs::path known_file = root / kJavaProbeFile;
  auto installed = co_await run_blocking(
      [&]() -> Result<std::optional<JavaInstall>> { return find_installed_java(major, known_file); });
  if (installed && *installed) co_return **installed;

  auto folder = runtime_dir(root, required.component);
  if (!folder) co_return fail(folder.error());
  auto lock = co_await lock_install(runtime_lock_key(*folder));

  const fs::path exe = runtime_executable(*folder);
  auto managed = co_await run_blocking([&]() -> Result<std::optional<std::uint32_t>> {
    std::error_code ec;
    if (!fs::exists(*folder / kRuntimeCompleteMarker, ec) || !fs::exists(exe, ec)) return std::nullopt;
    return probe_java_known(exe, known_file);
  });
  if (managed && *managed) co_return JavaInstall{exe, **managed};

  auto made = co_await install_runtime_locked(http, *folder, required.component, reporter);
  if (!made) co_return fail(made.error());
  // The runtime's own answer is its major version; one that cannot answer is taken at its word
  // and fails when the game starts.
  auto answered = co_await run_blocking(
      [&]() -> Result<std::optional<std::uint32_t>> { return probe_java_known(*made, known_file); });
  std::uint32_t got = answered && *answered ? **answered : major;
  co_return JavaInstall{*made, got};
}

}  // namespace quarn
