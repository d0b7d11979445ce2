#include "core/atomic_file.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <date/date.h>

#include "core/paths.hpp"
#include "core/uuid.hpp"

namespace quarn {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io(last_error()));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  if (auto r = ensure_parent_dir_sync(path); !r) return r;
  auto dir = path.parent_path();
  auto tmp = (dir.empty() ? std::filesystem::path(".") : dir) /
             fmt::format(".{}.tmp-{}", path.filename().string(), random_hex(6));
  {
    Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (f.fd < 0) return fail(AppError::io(last_error()));
    auto written = write_all(f.fd, bytes);
    if (written && ::fsync(f.fd) != 0) written = fail(AppError::io(last_error()));
    if (written && ::close(std::exchange(f.fd, -1)) != 0) written = fail(AppError::io(last_error()));
    if (!written) {
      std::error_code ignore;
      std::filesystem::remove(tmp, ignore);
      return written;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto err = last_error();
    std::error_code ignore;
    std::filesystem::remove(tmp, ignore);
    return fail(AppError::io(err));
  }
  // Make the rename itself durable.
  Fd d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) ::fsync(d.fd);
  return {};
}

Task<Status> write_file_atomic_async(std::filesystem::path path, std::string bytes) {
  co_return co_await run_blocking([&] { return write_file_atomic(path, bytes); });
}

Result<std::string> read_file(const std::filesystem::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return fail(AppError::io(last_error()));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io(last_error()));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<std::filesystem::path> keep_aside(const std::filesystem::path& path) {
  auto stamp = date::format("%Y%m%dT%H%M%SZ", std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  auto base = path.filename().string() + ".corrupt-" + stamp;
  auto target = path.parent_path() / base;
  for (int i = 1; std::filesystem::exists(target); ++i) target = path.parent_path() / fmt::format("{}-{}", base, i);
  std::error_code ec;
  std::filesystem::rename(path, target, ec);
  if (ec) return fail(AppError::io(ec));
  return target;
}

}  // namespace quarn
