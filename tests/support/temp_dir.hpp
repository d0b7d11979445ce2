#pragma once
// A fresh folder under the system temp dir, removed with everything in it at scope end.

#include <filesystem>
#include <string>

#include "core/runtime.hpp"
#include "core/uuid.hpp"

namespace quarn::test {

class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("quarn-test-" + new_uuid_v4())) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a coroutine to completion on the shared runtime.
template <class T>
T run_task(Task<T> task) {
  return Runtime::shared().block_on(std::move(task));
}

}  // namespace quarn::test
