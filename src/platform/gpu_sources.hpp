#pragma once
// The programs that name the graphics adapter on this system, in the order they are asked.

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::platform {

struct GpuNameSource {
  enum class Output { ValueListing, WholeText, Lspci };
  std::filesystem::path program;  // absolute
  std::vector<std::string> args;
  Output output;
};

std::vector<GpuNameSource> gpu_name_sources();

// A name read from system files when no program answered (Linux: the PCI vendor of the first
// display device); empty when there is none.
std::string gpu_name_from_system_files();

}  // namespace quarn::platform
