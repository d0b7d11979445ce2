#include "instance/instance_files.hpp"

#include <utility>
#include <vector>

namespace quarn {

namespace fs = std::filesystem;

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  std::vector<std::pair<fs::path, fs::path>> stack;
  stack.emplace_back(source, destination);
  std::error_code ec;
  while (!stack.empty()) {
    auto [from, to] = std::move(stack.back());
    stack.pop_back();
    fs::create_directories(to, ec);
    if (ec) return fail(AppError::io(ec, to));
    fs::directory_iterator it(from, ec);
    if (ec) return fail(AppError::io(ec, from));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const auto& entry = *it;
      auto type = entry.symlink_status(ec).type();
      if (ec) return fail(AppError::io(ec));
      auto target = to / entry.path().filename();
      if (type == fs::file_type::directory) {
        stack.emplace_back(entry.path(), std::move(target));
        continue;
      }
      std::error_code probe;
      if (type == fs::file_type::symlink && fs::is_directory(entry.path(), probe)) {
        // Entering it could copy a whole tree from outside the instance (or loop forever);
        // the copy keeps the link instead.
        fs::copy_symlink(entry.path(), target, ec);
        if (ec) return fail(AppError::io(ec));
        continue;
      }
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) return fail(AppError::io(ec, target));
    }
    if (ec) return fail(AppError::io(ec));
  }
  return {};
}

Status remove_dir_tree(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (ec) return fail(AppError::io(ec, dir));
  return {};
}

}  // namespace quarn
