// The crash analysis on any bytes, as the crash command reads a log or a report: decoded
// (UTF-8, else Windows-1252, UTF-16 after a byte-order mark), then analysed with a jar
// that declares its mod id, a switched-off copy of it and one jar known by its name only. The
// seeds are real logs and reports of tests/fixtures/crash (their sources are named in its README).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "crash/crash_log.hpp"
#include "crash/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::vector<quarn::ModFile> mods = {{"sodium-fabric-0.5.8.jar", {"sodium"}, false},
                                                   {"sodium-fabric-0.6.0.jar", {"sodium"}, true},
                                                   {"Lithium.jar", {}, true}};
  auto text = quarn::crash::decode_log_text(bytes);
  for (const auto& issue : quarn::analyze_crash_log(text, mods)) (void)quarn::crash_issue_key(issue);
  return 0;
}
