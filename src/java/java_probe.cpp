#include "java/java_probe.hpp"

#include <charconv>
#include <string>

#include "core/process.hpp"

namespace quarn {

namespace {

// Invalid UTF-8 becomes U+FFFD so that a stray byte cannot hide the version line.
std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  auto cont = [&](std::size_t k) { return k < in.size() && (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80; };
  while (i < in.size()) {
    auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = 0;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    bool ok = len > 0;
    for (std::size_t k = 1; ok && k < len; ++k) ok = cont(i + k);
    if (ok && len == 3) {
      auto c1 = static_cast<unsigned char>(in[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) ok = false;
    }
    if (ok && len == 4) {
      auto c1 = static_cast<unsigned char>(in[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) ok = false;
    }
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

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
  auto r = run_process(std::move(o), limit);
  if (!r || r->timed_out) return std::nullopt;
  return parse_java_version_output(lossy_utf8(r->err) + lossy_utf8(r->out));
}

}  // namespace quarn
