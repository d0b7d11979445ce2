#pragma once
// Asking one Java executable which major version it is.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quarn {

// A Java that does not answer "-version" within this time is killed and counts as unusable.
inline constexpr std::chrono::seconds kJavaProbeLimit{10};
// Nor does one that writes more than this to either stream (an answer is a few short lines).
inline constexpr std::size_t kJavaProbeOutputLimit = 64 * 1024;

// The major version named by the output of "java -version" (error stream first, then standard
// output): the quoted text of the first line that mentions "version"; "1.8.0_392" is 8, "21.0.2"
// is 21. Nothing when that line gives no plain number.
std::optional<std::uint32_t> parse_java_version_output(std::string_view text);

// Runs `executable -version` and reads its major version. Blocking (up to the limit); nothing when
// the program cannot be started, hangs, prints without end or prints no readable version.
std::optional<std::uint32_t> probe_java_version(const std::filesystem::path& executable,
                                                std::chrono::milliseconds limit = kJavaProbeLimit);

}  // namespace quarn
