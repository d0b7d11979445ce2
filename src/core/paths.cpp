#include "core/paths.hpp"

#include "platform/files.hpp"
#include "platform/platform.hpp"

namespace quarn {

fs::path data_root() {
  auto base = platform::roaming_data_dir();
  fs::path root = (base ? *base : fs::path(".")) / "QuarnLauncher";
  std::error_code ec;
  auto abs = fs::absolute(root, ec);
  return ec ? root : abs.lexically_normal();
}

Status ensure_dir_sync(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    // Another task may have created it meanwhile; only a missing directory is a failure.
    std::error_code ec2;
    if (fs::is_directory(dir, ec2)) return {};
    return fail(AppError::io(ec, dir));
  }
  return {};
}

Task<Status> ensure_dir(fs::path dir) {
  co_return co_await run_blocking([&dir] { return ensure_dir_sync(dir); });
}

Task<Status> create_data_dirs(const fs::path& root) {
  const fs::path dirs[] = {root,
                           root / "instances",
                           root / "versions",
                           root / "libraries",
                           root / "assets",
                           root / "assets" / "indexes",
                           root / "assets" / "objects",
                           root / "natives",
                           root / "java"};
  for (const auto& dir : dirs) {
    auto r = co_await run_blocking([&dir] { return ensure_dir_sync(dir); });
    if (!r) co_return r;
  }
  co_return Status{};
}

Status ensure_parent_dir_sync(const fs::path& path) {
  auto parent = path.parent_path();
  if (parent.empty() || parent == path) return {};
  return ensure_dir_sync(parent);
}

Task<Status> ensure_parent_dir(const fs::path& path) {
  co_return co_await run_blocking([&path] { return ensure_parent_dir_sync(path); });
}

bool is_plain_name(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

Result<fs::path> version_dir(const fs::path& root, std::string_view id) {
  if (!is_plain_name(id)) return fail(AppError::version_not_found(std::string(id)));
  return root / "versions" / path_from_utf8(id);
}

Result<fs::path> instance_dir(const fs::path& root, std::string_view id) {
  if (!is_plain_name(id)) return fail(AppError::instance_not_found(std::string(id)));
  return root / "instances" / path_from_utf8(id);
}

fs::path asset_indexes_dir(const fs::path& root) { return root / "assets" / "indexes"; }
fs::path asset_objects_dir(const fs::path& root) { return root / "assets" / "objects"; }
fs::path libraries_dir(const fs::path& root) { return root / "libraries"; }
fs::path natives_dir(const fs::path& root) { return root / "natives"; }
fs::path java_dir(const fs::path& root) { return root / "java"; }

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const fs::path& p) {
  auto u8 = p.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::string file_key(const fs::path& path) { return platform::file_name_key(path_to_utf8(path.lexically_normal())); }

// Here, beside the one path-to-text helper, so that error.cpp alone stays free of it.
AppError AppError::io(std::error_code ec, const std::filesystem::path& file) {
  AppError e = io(ec);
  e.path = path_to_utf8(file);
  return e;
}

AppError AppError::io_message(Cause cause, std::string message, const std::filesystem::path& file) {
  AppError e = io_message(std::move(message));
  e.cause = cause;
  e.path = path_to_utf8(file);
  return e;
}

}  // namespace quarn
