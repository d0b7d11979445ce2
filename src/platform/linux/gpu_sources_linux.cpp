#include <fstream>
#include <system_error>

#include "platform/gpu_sources.hpp"

namespace quarn::platform {

std::vector<GpuNameSource> gpu_name_sources() { return {{"/usr/bin/lspci", {"-mm"}, GpuNameSource::Output::Lspci}}; }

std::string gpu_name_from_system_files() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it("/sys/class/drm", ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    std::ifstream in(it->path() / "device" / "vendor");
    std::string id;
    if (!(in >> id)) continue;
    if (id == "0x10de") return "NVIDIA";
    if (id == "0x1002") return "AMD";
    if (id == "0x8086") return "Intel";
  }
  return {};
}

}  // namespace quarn::platform
