#include "tuning/gpu.hpp"

namespace quarn {

GpuInfo detect_gpu() { return GpuInfo{"Unknown", "", false}; }

}  // namespace quarn
