#include "java/java_probe.hpp"

#include <charconv>
#include <string>

#include "core/process.hpp"
#include "core/utf8.hpp"

namespace quarn {

namespace {

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::uint32_t> parse_java_version_output(std::string_view text) {
  std::string_view line;
  bool found = false;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view l = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.find("version") != std::string_view::npos) {
      line = l;
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  auto q1 = line.find('"');
  if (q1 == std::string_view::npos) return std::nullopt;
  std::string_view version = line.substr(q1 + 1);
  version = version.substr(0, version.find('"'));

  auto dot = version.find('.');
  std::string_view first = version.substr(0, dot);
  if (first == "1") {
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view rest = version.substr(dot + 1);
    return parse_u32(rest.substr(0, rest.find('.')));
  }
  return parse_u32(first);
}

std::optional<std::uint32_t> probe_java_version(const std::filesystem::path& executable,
                                                std::chrono::milliseconds limit) {
  ProcessOptions o;
  o.program = executable;
  o.args = {"-version"};
  auto r = run_process(std::move(o), limit, kJavaProbeOutputLimit);
  if (!r || r->timed_out || r->too_much_output) return std::nullopt;
  return parse_java_version_output(lossy_utf8(r->err) + lossy_utf8(r->out));
}

}  // namespace quarn
