#pragma once
// Where an installed Java may be found on this system, in the order they are preferred when
// two have the same major version.

#include <filesystem>
#include <vector>

namespace quarn::platform {

// The Java executables to probe, in order: JAVA_HOME's, the one the program search path finds
// (only absolute PATH entries; the working folder is never searched), then those of the usual
// installation folders. Nothing here is started or checked beyond existence of the PATH hit.
std::vector<std::filesystem::path> installed_java_candidates();

}  // namespace quarn::platform
