#pragma once
// The graphics card the game will run on, as far as the machine tells.

#include <string>

namespace quarn {

struct GpuInfo {
  std::string vendor;
  std::string name;
  bool supports_mesh_shaders = false;
};

// GPU detection is not built yet; its own answer for "nothing found" stands in.
GpuInfo detect_gpu();

}  // namespace quarn
