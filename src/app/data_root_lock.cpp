#include "app/data_root_lock.hpp"

#include <thread>

#include "core/download.hpp"
#include "core/runtime.hpp"
#include "core/temporary_names.hpp"

#include "core/logging.hpp"
#include "core/paths.hpp"

namespace quarn {

namespace fs = std::filesystem;

Result<std::optional<platform::FileLock>> lock_data_root(const fs::path& root, std::chrono::milliseconds patience) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return fail(AppError::io(ec));
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto lock = platform::FileLock::try_lock(root / std::string(kDataRootLockName));
    if (!lock) return fail(AppError::io(lock.error()));
    if (*lock || std::chrono::steady_clock::now() >= give_up) return std::move(*lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {
// Both kinds of leftover names start with a dot or end in ".part": a test on the native name
// that spares the others a conversion.
bool may_be_leftover(const fs::path::string_type& name) {
  constexpr std::string_view kPart = ".part";
  if (!name.empty() && name.front() == '.') return true;
  if (name.size() < kPart.size()) return false;
  for (std::size_t i = 0; i < kPart.size(); ++i)
    if (name[name.size() - kPart.size() + i] != static_cast<fs::path::value_type>(kPart[i])) return false;
  return true;
}

// The UTF-8 name of a regular file (not a link) whose name may be a leftover's, or nothing. The
// type comes from the folder listing where the file system gives one, so the tens of thousands
// of files of the asset and library trees cost no call each.
std::optional<std::string> leftover_candidate(const fs::directory_entry& entry) {
  std::error_code ec;
  bool link = entry.is_symlink(ec) || ec;
  if (link || !entry.is_regular_file(ec) || ec) return std::nullopt;
  auto file = entry.path().filename();
  if (!may_be_leftover(file.native())) return std::nullopt;
  return path_to_utf8(file);
}

bool is_download_tree(const fs::directory_entry& top) {
  auto name = top.path().filename();
  std::error_code ec;
  return (name == "assets" || name == "libraries") && !top.is_symlink(ec) && !ec && top.is_directory(ec) && !ec;
}

// Removes the file of `entry` when it is a regular file with one of the temporary names.
void remove_if_leftover(const fs::directory_entry& entry, std::size_t& removed) {
  auto name = leftover_candidate(entry);  // links are neither followed nor removed
  if (!name) return;
  bool save = is_interrupted_save_name(*name);
  if (!save && !is_abandoned_part_name(*name)) return;
  std::error_code rm;
  if (fs::remove(entry.path(), rm)) {
    ++removed;
    log()->info("removed {}, left behind by an interrupted {}", path_to_utf8(entry.path()), save ? "save" : "download");
  }
}

// Whether `dir` is a folder of its own (a linked folder is not walked).
bool real_folder(const fs::path& dir) {
  std::error_code ec;
  return fs::symlink_status(dir, ec).type() == fs::file_type::directory && !ec;
}

// The files directly in `dir`.
void sweep_folder(const fs::path& dir, std::size_t& removed) {
  if (!real_folder(dir)) return;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    remove_if_leftover(*it, removed);
}

// Every file below `dir`.
void sweep_tree(const fs::path& dir, std::size_t& removed) {
  if (!real_folder(dir)) return;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) remove_if_leftover(*it, removed);
}

// The folders of an instance that the launcher writes files into through temporary names; only
// their own files, never what lies deeper (worlds, the player's configuration trees).
constexpr std::string_view kInstanceWriteFolders[] = {"mods", "resourcepacks", "shaderpacks", "config"};

}  // namespace

std::size_t remove_interrupted_leftovers(const fs::path& root) {
  std::size_t removed = 0;
  sweep_folder(root, removed);
  sweep_tree(root / "versions", removed);
  sweep_tree(root / "java", removed);
  auto instances = root / "instances";
  sweep_folder(instances, removed);
  if (!real_folder(instances)) return removed;
  std::error_code ec;
  for (fs::directory_iterator it(instances, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto& instance = it->path();
    if (!real_folder(instance)) continue;
    sweep_folder(instance, removed);
    for (auto sub : kInstanceWriteFolders) sweep_folder(instance / sub, removed);
  }
  return removed;
}

std::shared_ptr<LeftoverSweep> LeftoverSweep::start(fs::path root) {
  auto sweep = std::shared_ptr<LeftoverSweep>(new LeftoverSweep);
  auto& rt = Runtime::shared();
  rt.post_blocking(rt.blocking_pool().get_executor(), [sweep, root = std::move(root)] {
    try {
      sweep->run(root);
    } catch (...) {
      // Only a failed allocation gets here; what is left stays for the next start.
    }
    {
      std::lock_guard lk(sweep->m_);
      sweep->ended_ = true;
    }
    sweep->ended_cv_.notify_all();
  });
  return sweep;
}

void LeftoverSweep::run(const fs::path& root) {
  const auto own = process_part_token();
  std::error_code ec;
  for (fs::directory_iterator top(root, ec); !ec && top != fs::directory_iterator(); top.increment(ec)) {
    if (!is_download_tree(*top)) continue;
    std::error_code walk_ec;
    fs::recursive_directory_iterator it(top->path(), fs::directory_options::skip_permission_denied, walk_ec);
    for (; !walk_ec && it != fs::recursive_directory_iterator(); it.increment(walk_ec)) {
      if (stop_asked_.load(std::memory_order_relaxed)) return;
      const auto& entry = *it;
      auto name = leftover_candidate(entry);
      if (!name) continue;
      auto token = part_name_token(*name);
      if (!token || token->starts_with(own)) continue;  // a transfer of this process
      std::lock_guard lk(m_);
      if (stopped_) return;
      std::error_code rm;
      if (fs::remove(entry.path(), rm)) {
        ++removed_;
        log()->info("removed {}, left behind by an interrupted download", path_to_utf8(entry.path()));
      }
    }
  }
}

void LeftoverSweep::stop() {
  stop_asked_ = true;
  std::lock_guard lk(m_);
  stopped_ = true;
}

std::size_t LeftoverSweep::wait() {
  std::unique_lock lk(m_);
  ended_cv_.wait(lk, [&] { return ended_; });
  return removed_;
}

}  // namespace quarn
