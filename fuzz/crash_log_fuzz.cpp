// analyze_crash_log on any UTF-8 text (the crash command reads only UTF-8), with one jar that
// declares its mod id and one known by its name only. The seeds are real logs of
// tests/fixtures/crash (their sources are named in its README).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"
#include "crash/crash_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!quarn::is_valid_utf8(text)) return 0;
  static const std::vector<quarn::ModFile> mods = {{"sodium-fabric-0.6.0.jar", {"sodium"}}, {"Lithium.jar", {}}};
  for (const auto& issue : quarn::analyze_crash_log(text, mods)) (void)quarn::crash_issue_key(issue);
  return 0;
}
