#include "loader/modded/install_modded.hpp"

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/download_hash.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "loader/library_downloads.hpp"
#include "loader/maven.hpp"
#include "loader/modded/installer.hpp"
#include "loader/modded/processors.hpp"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Beside the installer: the digest it was verified against when it was fetched.
constexpr std::string_view kInstallerDigestFile = "installer.jar.sha1";

std::string first_word(std::string_view body) {
  auto start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  auto end = body.find_first_of(" \t\r\n", start);
  return std::string(body.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Blocking: true when the installer on disk still has the digest it was verified against.
bool installer_still_verified(const fs::path& installer, const fs::path& digest_file) {
  auto stored = read_file(digest_file);
  if (!stored) return false;
  auto digest = sha1_file_hex(installer);
  return digest && *digest == first_word(*stored);
}

Task<Result<HttpResponse>> fetch(HttpClient& http, std::string url) {
  auto response = co_await http.get(std::move(url));
  if (!response) co_return fail(response.error());
  co_return check_status(std::move(*response));
}

Task<Status> obtain_installer(const ModdedInstall& in, const fs::path& installer, const ProgressReporter& progress) {
  auto digest_file = in.loader_dir / std::string(kInstallerDigestFile);
  auto verified =
      co_await run_blocking([&]() -> Result<bool> { return installer_still_verified(installer, digest_file); });
  if (verified && *verified) co_return Status{};

  auto stage = in.loader_name + "-installer";
  progress.emit_progress(stage, 0, 1);
  auto archive = co_await fetch(*in.http, in.installer_url);
  if (!archive) co_return fail(archive.error());
  auto published = co_await fetch(*in.http, in.installer_url + ".sha1");
  if (!published) co_return fail(published.error());
  auto expected = ascii_lower(first_word(published->body));
  auto actual = sha1_hex(archive->body);
  if (expected != actual) co_return fail(AppError::hash_mismatch(path_to_utf8(installer)));
  auto written = co_await run_blocking([&]() -> Status {
    if (auto w = write_file_atomic(installer, archive->body); !w) return w;
    return write_file_atomic(digest_file, actual);
  });
  if (!written) co_return written;
  progress.emit_progress(stage, 1, 1);
  co_return Status{};
}

std::vector<std::string> text_items(const Json* list) {
  std::vector<std::string> out;
  if (list && list->is_array())
    for (const auto& v : *list)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

Task<Result<LoaderProfile>> install_modded_loader(ModdedInstall in, ProgressReporter progress) {
  // 1. The loader folder.
  auto made = co_await ensure_dir(in.loader_dir);
  if (!made) co_return fail(made.error());

  // 2–7. The installer, verified against the digest its repository publishes.
  const auto installer = in.loader_dir / "installer.jar";
  if (auto got = co_await obtain_installer(in, installer, progress); !got) co_return fail(got.error());

  // 8. Its two profiles.
  auto profiles = co_await run_blocking([&] { return read_installer_profiles(installer); });
  if (!profiles) {
    if (profiles.error() == AppError::background_task_failed())
      co_return fail(AppError::within("installer extract", profiles.error()));
    co_return fail(profiles.error());
  }
  const Json& version = profiles->first;
  const Json& install_profile = profiles->second;

  // 9–10. The library list, downloaded all at once.
  auto libraries = installer_library_list(version, install_profile);
  const auto libs_dir = libraries_dir(in.root);
  {
    LibraryDownloadSet set(in.http);
    for (const auto& lib : libraries) {
      auto target = library_file(libs_dir, lib.path);
      if (!target) co_return fail(target.error());
      if (lib.url) {
        if (auto usable = in.http->resolve_url(*lib.url); !usable) co_return fail(usable.error());
      }
      LoaderLibraryDownload entry;
      entry.url = lib.url;
      entry.path = std::move(*target);
      if (lib.sha1 && !lib.sha1->empty()) entry.sha1 = lib.sha1;
      entry.size = lib.size;
      entry.entry_name = lib.name;
      set.push(std::move(entry));
    }
    const std::uint64_t total = libraries.size();
    std::uint64_t completed = 0;
    for (;;) {
      auto next = co_await set.next_completion();
      if (!next) break;
      if (!*next) {
        auto error = next->error();
        co_await set.settle();
        co_return fail(std::move(error));
      }
      report_counted(progress, in.loader_name + "-libs", ++completed, total, 4);
    }
  }

  // 11. The maven payload, which also replaces a damaged or stale copy of a payload library.
  auto payload = co_await run_blocking([&] { return extract_installer_maven(installer, libs_dir, libraries); });
  if (!payload) {
    if (payload.error() == AppError::background_task_failed())
      co_return fail(AppError::within("installer payload", payload.error()));
    co_return fail(payload.error());
  }

  // 12. The client copy.
  const auto game_jar =
      in.root / "versions" / path_from_utf8(in.game_version) / path_from_utf8(in.game_version + ".jar");
  auto copied = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    if (!fs::exists(game_jar, ec)) return {};
    auto bytes = read_file(game_jar, kWholeJarLimit);
    if (!bytes) return fail(bytes.error());
    return write_file_atomic(in.loader_dir / "client.jar", *bytes);
  });
  if (!copied) co_return fail(copied.error());

  // 13–14. The processors.
  ProcessorContext ctx;
  ctx.root = in.root;
  ctx.game_version = in.game_version;
  ctx.loader_dir = in.loader_dir;
  ctx.installer = installer;
  ctx.java = in.java;
  ctx.libraries = libraries;
  auto data = co_await build_processor_data(install_profile, ctx);
  if (!data) co_return fail(data.error());
  if (auto ran = co_await run_client_processors(install_profile, *data, ctx, progress, in.loader_name); !ran)
    co_return fail(ran.error());
  // Nothing is marked ready with a listed library that does not have its digest.
  if (auto checked = co_await run_blocking([&] { return check_listed_libraries(libs_dir, libraries); }); !checked)
    co_return fail(checked.error());

  // 15. The profile.
  LoaderProfile profile;
  profile.loader_version = in.loader_version;
  auto* main = json_member(version, "mainClass");
  profile.main_class = main && main->is_string() ? main->get<std::string>() : std::string(kModdedDefaultMainClass);
  if (!is_valid_main_class(profile.main_class))
    co_return fail(AppError::other(Cause::LoaderUnusable, "unsafe main class: " + profile.main_class));
  profile.library_entries = collect_library_paths(in.root, libraries);
  if (auto* arguments = json_member(version, "arguments")) {
    profile.extra_game_args = text_items(json_member(*arguments, "game"));
    for (const auto& arg : text_items(json_member(*arguments, "jvm")))
      profile.extra_jvm_args.push_back(substitute_loader_jvm_arg(arg, in.root, in.game_version, libraries));
  } else if (auto* legacy = json_member(version, "minecraftArguments"); legacy && legacy->is_string()) {
    profile.extra_game_args = split_white_space(legacy->get<std::string>());
  }
  auto patched = in.loader_dir / "client-patched.jar";
  std::error_code ec;
  if (fs::exists(patched, ec)) profile.client_jar_override = patched;

  // 16–17.
  co_await store_loader_profile(in.loader_dir / std::string(kLoaderProfileFile), profile);
  co_return profile;
}

}  // namespace quarn
