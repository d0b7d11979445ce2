#include "crash/loader_forms.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "crash/text.hpp"

namespace quarn::crash {

namespace {

// The quoted value behind `label` ("Mod ID: 'x'"), if the line has it.
std::optional<std::string_view> quoted_after(std::string_view line, std::string_view label) {
  auto at = line.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  auto rest = line.substr(at + label.size());
  auto close = rest.find('\'');
  if (close == std::string_view::npos) return std::nullopt;
  return rest.substr(0, close);
}

// Forge before NeoForge colours its loading errors with "§" and a code character; the words
// are the same without them.
std::string without_format_codes(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (line.substr(i).starts_with("\xC2\xA7")) {
      i += 2;
      if (i < line.size()) i += decode_utf8_at(line, i).len;
      continue;
    }
    out += line[i++];
  }
  return out;
}

// The loaders and the game as the player knows them; none for other ids.
std::optional<std::string_view> platform_name(std::string_view mod_id) {
  if (mod_id == "neoforge") return "NeoForge";
  if (mod_id == "forge") return "Forge";
  if (mod_id == "minecraft") return "Minecraft";
  return std::nullopt;
}

// The leading dotted numbers of a version ("1.20.1-1.2.3": 1, 20, 1) and whether anything
// follows them. None when it starts with no digit or a number is too long to be a version.
struct VersionLead {
  std::vector<std::uint64_t> numbers;
  bool qualified = false;
};

std::optional<VersionLead> version_lead(std::string_view version) {
  VersionLead lead;
  std::size_t i = 0;
  for (;;) {
    std::size_t start = i;
    std::uint64_t value = 0;
    while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
      if (i - start >= 12) return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(version[i++] - '0');
    }
    if (i == start) return std::nullopt;
    lead.numbers.push_back(value);
    if (i + 1 < version.size() && version[i] == '.' && version[i + 1] >= '0' && version[i + 1] <= '9') {
      ++i;
      continue;
    }
    lead.qualified = i < version.size();
    return lead;
  }
}

int compare_leads(const VersionLead& a, const VersionLead& b) {
  for (std::size_t i = 0; i < std::max(a.numbers.size(), b.numbers.size()); ++i) {
    auto x = i < a.numbers.size() ? a.numbers[i] : 0;
    auto y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool is_platform_requirement(std::string_view mod_id) {
  for (std::string_view platform :
       {"minecraft", "java", "fabricloader", "fabric-loader", "quilt_loader", "forge", "neoforge", "fml", "javafml"})
    if (mod_id == platform) return true;
  return false;
}

bool above_range(std::string_view version, std::string_view range) {
  range = trim(range);
  if (range.size() < 3 || (range.front() != '[' && range.front() != '(') ||
      (range.back() != ']' && range.back() != ')'))
    return false;
  auto inner = range.substr(1, range.size() - 2);
  if (inner.find_first_of("[]()") != std::string_view::npos) return false;  // a union of ranges
  auto comma = inner.find(',');
  std::string_view upper;
  if (comma == std::string_view::npos) {
    if (range.front() != '[' || range.back() != ']') return false;
    upper = trim(inner);  // "[1.0]": exactly that version
  } else {
    upper = trim(inner.substr(comma + 1));
  }
  auto have = version_lead(trim(version));
  auto bound = version_lead(upper);
  if (!have || !bound || bound->qualified) return false;
  int cmp = compare_leads(*have, *bound);
  // At an exclusive bound, "1.20-pre1" may lie below "1.20": only the plain version counts.
  return cmp > 0 || (cmp == 0 && range.back() == ')' && !have->qualified);
}

std::optional<CrashIssue> forge_dependency(std::string_view line) {
  auto id = quoted_after(line, "Mod ID: '");
  auto actual = quoted_after(line, "Actual version: '");
  if (!id || !actual || !is_mod_id(*id)) return std::nullopt;
  auto by = quoted_after(line, "Requested by: '");
  auto range = quoted_after(line, "Expected range: '");
  if (*actual != "[MISSING]" && by && is_mod_id(*by) && !is_platform_requirement(*by) && range &&
      above_range(*actual, *range))
    return OutdatedModIssue{std::string(*by), std::nullopt, std::nullopt, std::nullopt};
  if (is_platform_requirement(*id)) return UnknownIssue{std::string(line)};
  std::optional<std::string> wanted = by ? std::optional<std::string>(*by) : std::nullopt;
  std::optional<std::string> required = range ? std::optional<std::string>(*range) : std::nullopt;
  if (*actual == "[MISSING]") return MissingModIssue{std::string(*id), required, wanted};
  return OutdatedModIssue{std::string(*id), required, std::string(*actual), wanted};
}

std::optional<CrashIssue> loader_requirement(std::string_view line, std::string_view next_line) {
  const std::string text = without_format_codes(line);
  const std::string current_text = without_format_codes(next_line);
  const std::string_view t(text);
  auto requires_at = t.find(" requires ");
  if (requires_at == std::string_view::npos) return std::nullopt;
  auto head = t.substr(0, requires_at);
  auto mod_at = head.rfind("Mod ");
  if (mod_at == std::string_view::npos) return std::nullopt;
  auto requester = trim(head.substr(mod_at + 4));
  auto rest = t.substr(requires_at + 10);
  auto needed = leading_mod_id(rest);
  if (requester.empty() || needed.empty() || !rest.substr(needed.size()).starts_with(' ')) return std::nullopt;
  auto range = trim(rest.substr(needed.size() + 1));

  auto current = trim(current_text);
  const std::string lead = "Currently, " + std::string(needed) + " is ";
  if (!current.starts_with(lead)) return std::nullopt;
  auto state = trim(current.substr(lead.size()));
  const bool missing = state == "not installed";

  std::optional<std::string> minimum;  // of "1.2 or above"
  if (range.ends_with(" or above")) {
    auto v = trim(range.substr(0, range.size() - 9));
    if (!v.empty() && split_white_space(v).size() == 1) minimum = std::string(v);
  }
  if (auto name = platform_name(needed)) {
    // The loader or the game is nothing the launcher fetches as a mod; the player learns which
    // version is needed.
    if (missing)
      return UnknownIssue{fmt::format("'{}' braucht {}{}, {} ist aber nicht installiert.", requester, *name,
                                      minimum ? " " + *minimum + " oder neuer" : "", *name)};
    if (minimum)
      return UnknownIssue{fmt::format("{} ist zu alt: gebraucht wird {} oder neuer, installiert ist {}.", *name,
                                      *minimum, present_version(state).value_or(""))};
    return UnknownIssue{std::string(line)};
  }
  if (is_platform_requirement(needed)) return UnknownIssue{std::string(line)};
  if (missing) return MissingModIssue{std::string(needed), minimum, std::string(requester)};
  if (minimum) return OutdatedModIssue{std::string(needed), minimum, present_version(state), std::string(requester)};
  return std::nullopt;
}

std::optional<CrashIssue> quilt_dependency(std::string_view line) {
  auto at = line.find("Dependency for {");
  if (at == std::string_view::npos || !contains(line, "(0 valid options")) return std::nullopt;
  auto rest = line.substr(at + 15);
  auto close = rest.find('}');
  if (close == std::string_view::npos) return std::nullopt;
  auto wanted = quoted_after(rest.substr(0, close), "'");
  rest = rest.substr(close + 1);
  if (!wanted || !is_mod_id(*wanted) || !rest.starts_with(" on ")) return std::nullopt;
  rest.remove_prefix(4);
  auto needed = leading_mod_id(rest);
  rest.remove_prefix(needed.size());
  if (needed.empty() || !rest.starts_with(" versions ")) return std::nullopt;
  if (is_platform_requirement(needed)) return UnknownIssue{std::string(line)};
  rest.remove_prefix(10);
  std::optional<std::string> versions;
  if (rest.starts_with('[')) {
    auto end = rest.find(']');
    if (end != std::string_view::npos && rest.substr(1, end - 1) != "*")
      versions = std::string(rest.substr(1, end - 1));
  }
  // Invalid options are copies present in a version that does not fit.
  if (contains(line, "(0 valid options, 0 invalid options)"))
    return MissingModIssue{std::string(needed), versions, std::string(*wanted)};
  return OutdatedModIssue{std::string(needed), versions, std::nullopt, std::string(*wanted)};
}

std::optional<CrashingModIssue> loader_crashing_mod(std::span<const std::string_view> lines, std::size_t at,
                                                    std::span<const ModFile> mods) {
  const auto line = lines[at];
  auto crashing = [&](std::string_view id, std::string reason) -> std::optional<CrashingModIssue> {
    if (!is_mod_id(id)) return std::nullopt;
    return CrashingModIssue{std::string(id), find_mod_file(id, mods), std::move(reason)};
  };

  if (auto failed = line.find(") has failed to load correctly"); failed != std::string_view::npos) {
    auto open = line.rfind('(', failed);
    if (open == std::string_view::npos) return std::nullopt;
    auto id = line.substr(open + 1, failed - open - 1);
    return crashing(id, fmt::format("Der Mod-Loader meldet, dass '{}' nicht geladen werden konnte", id));
  }

  if (auto body = trim(line); body.starts_with("-- Mod loading issue for: ") && body.ends_with(" --")) {
    auto id = trim(body.substr(26, body.size() - 29));
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
      auto detail = trim(lines[i]);
      if (detail.starts_with("-- ")) break;
      if (detail.starts_with("Failure message: Mod ") && contains(detail, " requires ")) return std::nullopt;
    }
    return crashing(id, fmt::format("Der Mod-Loader meldet einen Ladefehler von '{}'", id));
  }

  if (auto files_at = line.find("' from mod files: "); files_at != std::string_view::npos) {
    auto id = quoted_after(line, "Mod ID: '");
    if (!id || id->data() + id->size() != line.data() + files_at) return std::nullopt;
    auto files = trim(line.substr(files_at + 18));
    // Of the named copies, the first that is installed and switched on is the one to switch off.
    std::optional<std::string> file;
    for (std::string_view rest = files; !rest.empty() && !file;) {
      auto comma = rest.find(',');
      auto name = trim(rest.substr(0, comma));
      for (const auto& mod : mods)
        if (mod.enabled && mod.filename == name) file = mod.filename;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (!is_mod_id(*id)) return std::nullopt;
    return CrashingModIssue{std::string(*id), std::move(file), fmt::format("Doppelt installiert: {}", files)};
  }

  if (auto stage = quoted_after(line, "Could not execute entrypoint stage '")) {
    auto id = quoted_after(line, "' due to errors, provided by '");
    if (!id) return std::nullopt;
    return crashing(*id, fmt::format("Start von '{}' fehlgeschlagen (Einstiegspunkt '{}')", *id, *stage));
  }
  return std::nullopt;
}

}  // namespace quarn::crash
