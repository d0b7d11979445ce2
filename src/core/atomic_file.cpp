#include "core/atomic_file.hpp"

#include <chrono>

#include <date/date.h>
#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/temporary_names.hpp"
#include "core/uuid.hpp"
#include "platform/files.hpp"

namespace quarn {

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  // Such a file would be taken for an interrupted one and removed at the next start.
  if (auto name = path_to_utf8(path.filename()); is_temporary_file_name(name)) return fail(temporary_name_error(name));
  if (auto r = ensure_parent_dir_sync(path); !r) return r;
  auto dir = path.parent_path();
  auto tmp = (dir.empty() ? std::filesystem::path(".") : dir) /
             fmt::format(".{}.tmp-{}", path_to_utf8(path.filename()), random_hex(6));
  auto cleanup = [&] {
    std::error_code ignore;
    std::filesystem::remove(tmp, ignore);
  };
  // The temporary name is the launcher's own business: a failure names the file being written.
  auto failed = [&](AppError e) {
    cleanup();
    e.path = path_to_utf8(path);
    return fail(std::move(e));
  };
  if (auto w = platform::write_new_file_synced(tmp, bytes); !w) return failed(w.error());
  if (auto r = platform::replace_file(tmp, path); !r) return failed(r.error());
  platform::sync_directory(dir);
  return {};
}

Task<Status> write_file_atomic_async(std::filesystem::path path, std::string bytes) {
  co_return co_await run_blocking([&] { return write_file_atomic(path, bytes); });
}

Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  return platform::read_regular_file(path, limit);
}

Result<std::string> read_store_text(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (text && text->starts_with("\xEF\xBB\xBF")) text->erase(0, 3);
  return text;
}

Result<std::filesystem::path> keep_aside(const std::filesystem::path& path) {
  auto stamp =
      date::format("%Y%m%dT%H%M%SZ", std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  auto base = path_to_utf8(path.filename()) + ".corrupt-" + stamp;
  auto target = path.parent_path() / path_from_utf8(base);
  std::error_code ec;
  for (int i = 1;; ++i) {
    // The non-throwing form: a name that cannot be looked up is an error value, not an exception.
    auto st = std::filesystem::symlink_status(target, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(AppError::io(ec, path));
    if (!std::filesystem::exists(st)) break;
    target = path.parent_path() / path_from_utf8(fmt::format("{}-{}", base, i));
  }
  ec.clear();
  std::filesystem::rename(path, target, ec);
  if (ec) return fail(AppError::io(ec, path));
  return target;
}

}  // namespace quarn
