#pragma once
// How the graphics adapter is found and classified. The sources are programs the platform names;
// running them goes through a runner so that tests can answer in their place.

#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/process.hpp"

namespace quarn {

struct GpuInfo {
  std::string vendor;  // "NVIDIA", "AMD", "Intel" or "Unknown"
  std::string name;    // as the system reports it, trimmed; empty when nothing was found
  bool supports_mesh_shaders = false;
};

using ProcessRunner = std::function<Result<ProcessOutput>(const ProcessOptions&)>;

// Vendor and mesh-shader support from an adapter name (first matching rule: NVIDIA markers, then
// AMD, then Intel, else "Unknown"), tested on the upper-cased name; the name is kept as given.
GpuInfo classify_gpu(std::string name);

// The first non-empty "Name=" value of a `Name=<value>` listing.
std::string name_from_value_listing(std::string_view output);
// The first display controller of `lspci -mm` output, as "<vendor> <device>".
std::string name_from_lspci(std::string_view output);

// Tries the platform's sources in order until one gives a name; never fails.
GpuInfo detect_gpu_with(const ProcessRunner& run);
// The same with real programs, each under a time limit of 10 s. Blocking: run it on the
// blocking pool.
GpuInfo detect_gpu();

}  // namespace quarn
