#include "platform/gpu_preference.hpp"

namespace quarn::platform {

const bool has_gpu_preference = false;

std::expected<bool, std::string> set_high_performance_gpu(const std::vector<std::filesystem::path>&) { return false; }

std::expected<bool, std::string> remove_high_performance_gpu(const std::vector<std::filesystem::path>&) {
  return false;
}

}  // namespace quarn::platform
