#include "updater/update.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "core/download.hpp"
#include "core/paths.hpp"
#include "core/text_case.hpp"
#include "core/process.hpp"
#include "core/utf8.hpp"
#include "updater/manifest.hpp"
#include "updater/version.hpp"

namespace quarn {

namespace {

namespace fs = std::filesystem;

// One update per process: two would write the same temporary file and swap the same program.
std::atomic<bool> g_update_running{false};

struct UpdateSlot {
  bool held = false;
  UpdateSlot() {
    bool expected = false;
    held = g_update_running.compare_exchange_strong(expected, true);
  }
  ~UpdateSlot() {
    if (held) g_update_running = false;
  }
  UpdateSlot(const UpdateSlot&) = delete;
  UpdateSlot& operator=(const UpdateSlot&) = delete;
};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool digest_matches(std::string_view expected, std::string_view computed) {
  return ascii_iequals(trim_ascii(expected), computed);
}

AppError fail_download(AppError error, const fs::path& temp) {
  std::error_code ignore;
  fs::remove(temp, ignore);
  return error;
}

AppError fail_download(Cause cause, std::string message, const fs::path& temp) {
  return fail_download(AppError::other(cause, std::move(message)), temp);
}

// A failure of the download itself names the download server, as a failed request does.
AppError fail_transfer(Cause cause, std::string_view url, std::string message, const fs::path& temp) {
  return fail_download(service_failure_at(cause, url, AppError::other(std::move(message))), temp);
}

std::string os_text(const std::error_code& ec) { return fmt::format("{} (os error {})", ec.message(), ec.value()); }

// "<lead>: <the system's message>", with the cause of that system error and the file for the page.
AppError system_failure(std::string_view lead, const std::error_code& ec, const fs::path& file) {
  AppError e = AppError::other(failure_cause(AppError::io(ec)), fmt::format("{}: {}", lead, os_text(ec)));
  e.path = path_to_utf8(file);
  return e;
}

bool is_valid_utf8_path(const fs::path& p) {
  try {
    (void)p.u8string();
    return true;
  } catch (...) {
    return false;
  }
}

Status write_test(const fs::path& target) {
  auto dir = target.parent_path();
  // The cause for the page is the system's reason (errno, which the stream leaves set), a folder
  // that refuses writing where it gave none.
  auto refuse = [&](int why) {
    Cause cause =
        why ? failure_cause(AppError::io(std::error_code(why, std::generic_category()))) : Cause::AccessDenied;
    AppError e = AppError::other(
        cause == Cause::FileFailed ? Cause::AccessDenied : cause,
        fmt::format(
            "Update-Ziel nicht schreibbar: {} — bei AppImage $APPIMAGE prüfen; bei /usr/bin Paketmanager nutzen",
            path_to_utf8(target)));
    e.path = path_to_utf8(dir);
    return fail(std::move(e));
  };
  if (dir.empty()) return refuse(0);
  auto probe = dir / fmt::format(".quarn-write-test-{}", platform::current_process_id());
  {
    errno = 0;
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    if (!out) return refuse(errno);
    out << 'x';
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignore;
      fs::remove(probe, ignore);
      return refuse(errno);
    }
  }
  std::error_code ignore;
  fs::remove(probe, ignore);
  return {};
}

std::string first_bytes(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  std::string out(n, '\0');
  if (!in) return {};
  in.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

}  // namespace

Task<Result<UpdateInfo>> check_update(HttpClient& http, std::string download_server) {
  if (download_server.empty())
    co_return fail(AppError::other(Cause::NotConfigured, "no update source is configured", "download_server"));
  auto manifest = co_await fetch_launcher_version(http, std::move(download_server));
  if (!manifest) co_return fail(manifest.error());
  UpdateInfo info;
  info.current_version = std::string(kLauncherVersion);
  info.latest_version = manifest->version;
  info.download_url = manifest->url;
  info.notes = manifest->notes;
  // A newer version without a verifiable download for this system cannot be installed here, so
  // it is not offered.
  const auto build = platform_build(*manifest);
  info.update_available = build.url && build.sha1 && is_newer_version(manifest->version, kLauncherVersion);
  co_return info;
}

bool has_executable_magic(ExecutableKind kind, std::string_view bytes) {
  std::string_view signature;
  switch (kind) {
    case ExecutableKind::WindowsExe:
      signature = "MZ";
      break;
    case ExecutableKind::Elf:
      signature =
          "\x7f"
          "ELF";
      break;
    case ExecutableKind::DebArchive:
      signature = "!<arch>";
      break;
  }
  return bytes.starts_with(signature);
}

std::optional<fs::path> update_target() {
  if (const char* appimage = std::getenv("APPIMAGE")) {
    std::string_view text(appimage);
    std::error_code ec;
    fs::path p = path_from_utf8(text);
    if (!text.empty() && is_valid_utf8(text) && fs::exists(p, ec) && !ec) return p;
  }
  return platform::running_executable();
}

fs::path old_file_for(const fs::path& target) {
  auto name = target.filename();
  std::string text = !name.empty() && is_valid_utf8_path(name) ? path_to_utf8(name) : "quarn-launcher.exe";
  return target.parent_path() / path_from_utf8(text + ".old");
}

fs::path update_temp_file(const fs::path& target) { return part_path(target, unique_part_token()); }

Task<Status> download_and_swap(HttpClient& http, UpdateSteps steps) {
  UpdateSlot slot;
  if (!slot.held) co_return fail(AppError::other("Es läuft bereits ein Update"));

  auto manifest = co_await fetch_launcher_version(http, steps.download_server);
  if (!manifest) co_return fail(manifest.error());
  const auto build = platform_build(*manifest);
  if (!build.url) co_return fail(AppError::other("Das Update nennt keinen Download für dieses System"));

  const fs::path target = steps.target;
  const fs::path temp = steps.temp_file;
  if (auto writable = co_await run_blocking([&] { return write_test(target); }); !writable)
    co_return fail(writable.error());

  auto progress = steps.on_progress;
  if (progress) progress(0, 0);

  // The counts as the transfer thread last reported them.
  std::atomic<std::uint64_t> received{0}, total{0};
  FileFetchOptions options;
  options.on_progress = [&received, &total, &progress](std::uint64_t r, std::uint64_t t) {
    received = r;
    total = t;
    if (progress) progress(r, t);
  };
  // The program's size is not announced anywhere but in the response: a body past the cap ends
  // the transfer at once, and the file is removed.
  options.max_bytes = steps.max_bytes;
  options.name = path_to_utf8(target);
  auto fetched = co_await http.fetch_to_file(*build.url, temp, std::move(options));

  if (!fetched) {
    // A body that broke off before its announced end is reported by the size and completeness
    // checks; the fetch has already removed the partial file.
    std::uint64_t got = received, announced = total;
    if (is_stalled_transfer(fetched.error())) {
      auto so_far = announced == 0 ? fmt::format("{} bytes", got) : fmt::format("{}/{} bytes", got, announced);
      co_return fail(fail_transfer(
          Cause::TimedOut, *build.url,
          fmt::format("Download stockt ({}): seit {} Sekunden kommt kaum noch etwas an — abgebrochen, nichts geändert",
                      so_far, http.config().low_speed_time.count()),
          temp));
    }
    if (fetched.error().kind != ErrorKind::Http || announced == 0 || got >= announced || announced > steps.max_bytes)
      co_return fail(fetched.error());
    if (got < kMinUpdateBytes)
      co_return fail(fail_download(
          Cause::UpdateInvalid, fmt::format("Download zu klein ({} bytes) — abgebrochen, nichts geändert", got), temp));
    co_return fail(fail_transfer(Cause::ConnectionLost, *build.url,
                                 fmt::format("Download unvollständig ({}/{} bytes)", got, announced), temp));
  }

  auto checked = co_await run_blocking([&]() -> Status {
    std::error_code ec;
    auto size = fs::file_size(temp, ec);
    if (ec) size = 0;
    if (size < kMinUpdateBytes)
      return fail(fail_download(Cause::UpdateInvalid,
                                fmt::format("Download zu klein ({} bytes) — abgebrochen, nichts geändert", size),
                                temp));
    std::uint64_t announced = total;
    if (announced != 0 && fetched->bytes != announced)
      return fail(fail_transfer(Cause::ConnectionLost, *build.url,
                                fmt::format("Download unvollständig ({}/{} bytes)", fetched->bytes, announced), temp));
    if (!has_executable_magic(platform::native_executable_kind, first_bytes(temp, 16)))
      return fail(fail_download(Cause::UpdateInvalid,
                                "Download ist keine gültige Programmdatei (Magic-Bytes) — abgebrochen", temp));
    // Without a digest nothing vouches for the download: it is refused like a wrong one.
    if (!build.sha1)
      return fail(fail_download(Cause::DownloadCorrupt,
                                "Keine Prüfsumme im Update angegeben — abgebrochen, nichts geändert", temp));
    if (!digest_matches(*build.sha1, fetched->sha1))
      return fail(
          fail_download(Cause::DownloadCorrupt,
                        fmt::format("Prüfsumme stimmt nicht (erwartet {}, bekommen {}) — abgebrochen, nichts geändert",
                                    *build.sha1, fetched->sha1),
                        temp));
    if (auto mode = platform::make_executable(temp))
      return fail(fail_download(system_failure("Download konnte nicht ausführbar gemacht werden", mode, temp), temp));

    const fs::path old = old_file_for(target);
    auto failed = platform::replace_program(temp, target, old);
    if (!failed) return {};
    std::error_code ignore;
    fs::remove(temp, ignore);
    if (failed->stage == platform::SwapStage::Backup)
      return fail(system_failure("Konnte laufende exe nicht umbenennen", failed->error, target));
    return fail(system_failure("Neue exe konnte nicht platziert werden", failed->error, target));
  });
  if (!checked) co_return fail(checked.error());
  co_return Status{};
}

}  // namespace quarn
