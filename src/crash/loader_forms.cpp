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

// The loaders, the game and Java as the player knows them; none for other ids.
std::optional<std::string_view> platform_name(std::string_view mod_id) {
  if (mod_id == "neoforge") return "NeoForge";
  if (mod_id == "forge") return "Forge";
  if (mod_id == "minecraft") return "Minecraft";
  if (mod_id == "fabricloader" || mod_id == "fabric-loader") return "Fabric Loader";
  if (mod_id == "quilt_loader") return "Quilt Loader";
  if (mod_id == "java") return "Java";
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

// One end of a requirement. Fabric writes "1.21.12-" for the lowest pre-release of 1.21.12;
// the player knows it as 1.21.12, so the "-" is dropped.
struct Bound {
  std::string version;
  bool inclusive = true;
};

// A requirement as its bounds (none when they cannot be read) and in the player's words.
struct Requirement {
  std::optional<Bound> lower;
  std::optional<Bound> upper;
  std::string words;
};

Bound bound_of(std::string_view version, bool inclusive) {
  version = trim(version);
  while (version.ends_with('-')) version.remove_suffix(1);
  return Bound{std::string(version), inclusive};
}

std::string words_of(const Requirement& r) {
  if (r.lower && r.upper) {
    if (r.lower->inclusive && r.upper->inclusive && r.lower->version == r.upper->version) return r.lower->version;
    return fmt::format("{} {} {} {}", r.lower->inclusive ? "ab" : "über", r.lower->version,
                       r.upper->inclusive ? "bis" : "bis unter", r.upper->version);
  }
  if (r.lower) return r.lower->inclusive ? r.lower->version + " oder neuer" : "neuer als " + r.lower->version;
  if (r.upper) return r.upper->inclusive ? r.upper->version + " oder älter" : "älter als " + r.upper->version;
  return r.words;
}

// Forge's and NeoForge's Maven range ("[47.1.0,)", "[1.19,1.20)", "[1.0]"); a union of ranges or
// anything else keeps its text and has no bounds.
Requirement maven_requirement(std::string_view range) {
  Requirement req;
  req.words = std::string(trim(range));
  range = trim(range);
  if (range.size() < 3 || (range.front() != '[' && range.front() != '(') ||
      (range.back() != ']' && range.back() != ')'))
    return req;
  auto inner = range.substr(1, range.size() - 2);
  if (inner.find_first_of("[]()") != std::string_view::npos) return req;
  const bool open_inclusive = range.front() == '[', close_inclusive = range.back() == ']';
  if (auto comma = inner.find(','); comma == std::string_view::npos) {
    if (!open_inclusive || !close_inclusive || trim(inner).empty()) return req;
    req.lower = req.upper = bound_of(inner, true);
  } else {
    if (auto lo = trim(inner.substr(0, comma)); !lo.empty()) req.lower = bound_of(lo, open_inclusive);
    if (auto hi = trim(inner.substr(comma + 1)); !hi.empty()) req.upper = bound_of(hi, close_inclusive);
  }
  req.words = words_of(req);
  return req;
}

// The one word after `prefix` when nothing else follows it.
std::optional<std::string_view> sole_word_after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  auto rest = text.substr(prefix.size());
  if (rest.empty() || rest.find(' ') != std::string_view::npos) return std::nullopt;
  return rest;
}

// Fabric's and Quilt's words between "requires" and "of": "version 0.16.1 or later", "any version
// between 1.21.11- (inclusive) and 1.21.12- (exclusive)", "any version after 26.0", ...
Requirement fabric_requirement(std::string_view phrase) {
  Requirement req;
  phrase = trim(phrase);
  if (phrase.ends_with(" or later")) {
    if (auto v = sole_word_after(phrase.substr(0, phrase.size() - 9), "version ")) req.lower = bound_of(*v, true);
  } else if (phrase.ends_with(" or earlier")) {
    if (auto v = sole_word_after(phrase.substr(0, phrase.size() - 11), "version ")) req.upper = bound_of(*v, true);
  } else if (auto after = sole_word_after(phrase, "any version after ")) {
    req.lower = bound_of(*after, false);
  } else if (auto before = sole_word_after(phrase, "any version before ")) {
    req.upper = bound_of(*before, false);
  } else if (phrase.starts_with("any version between ")) {
    auto body = phrase.substr(20);
    auto words = split_white_space(body);  // A (inclusive) and B (exclusive)
    if (words.size() == 5 && words[2] == "and" && (words[1] == "(inclusive)" || words[1] == "(exclusive)") &&
        (words[4] == "(inclusive)" || words[4] == "(exclusive)")) {
      req.lower = bound_of(words[0], words[1] == "(inclusive)");
      req.upper = bound_of(words[3], words[4] == "(inclusive)");
    }
  } else if (auto exact = sole_word_after(phrase, "version "); exact && !exact->ends_with(".x")) {
    req.lower = req.upper = bound_of(*exact, true);
  }
  if (req.lower || req.upper) {
    req.words = words_of(req);
    return req;
  }
  // "version 1.20.x", "version 1.20.3 or version 1.20.4": the versions as written.
  std::string words(phrase);
  for (std::string_view lead : {"any version", "version "})
    if (words.starts_with(lead)) words.erase(0, lead.size());
  for (std::size_t at; (at = words.find(" or version ")) != std::string::npos;) words.replace(at, 12, " oder ");
  req.words = std::string(trim(words));
  return req;
}

enum class Position { unknown, below, above };

// Where a present version lies against the requirement. Versions compare by their leading
// dotted numbers; at an exclusive bound, or against a bound that is itself qualified
// ("1.20-beta"), only what can be told for sure counts.
Position position_of(std::string_view version, const Requirement& req) {
  auto have = version_lead(trim(version));
  if (!have) return Position::unknown;
  if (req.lower) {
    auto bound = version_lead(req.lower->version);
    if (bound && !bound->qualified) {
      int cmp = compare_leads(*have, *bound);
      if (cmp < 0 || (cmp == 0 && !req.lower->inclusive && !have->qualified)) return Position::below;
    }
  }
  if (req.upper) {
    auto bound = version_lead(req.upper->version);
    if (bound && !bound->qualified) {
      int cmp = compare_leads(*have, *bound);
      // "1.20-pre1" may lie below "1.20": at an exclusive bound only the plain version counts.
      if (cmp > 0 || (cmp == 0 && !req.upper->inclusive && !have->qualified)) return Position::above;
    }
  }
  return Position::unknown;
}

// A requirement on the game, Java or a loader, in the player's words: none for another id.
// `present` is none when the platform is not installed at all. A platform above what a mod
// asks for means the mod is built for another version of it: that mod is the one to update.
std::optional<CrashIssue> platform_finding(std::string_view platform_id, const std::optional<std::string>& requester,
                                           const std::optional<std::string>& requester_version, const Requirement& req,
                                           const std::optional<std::string>& present) {
  auto name = platform_name(platform_id);
  if (!name) return std::nullopt;
  if (!present) {
    auto needed = req.words.empty() ? std::string(*name) : fmt::format("{} {}", *name, req.words);
    if (requester)
      return UnknownIssue{fmt::format("'{}' braucht {}, {} ist aber nicht installiert.", *requester, needed, *name)};
    return UnknownIssue{fmt::format("{} wird gebraucht, ist aber nicht installiert.", needed)};
  }
  switch (position_of(*present, req)) {
    case Position::below:
      return UnknownIssue{
          fmt::format("{} ist zu alt: gebraucht wird {}, installiert ist {}.", *name, req.words, *present)};
    case Position::above:
      if (requester && is_mod_id(*requester) && !is_platform_requirement(*requester))
        return OutdatedModIssue{*requester, std::nullopt, requester_version, std::nullopt};
      return UnknownIssue{
          fmt::format("{} ist zu neu: gebraucht wird {}, installiert ist {}.", *name, req.words, *present)};
    case Position::unknown:
      break;
  }
  auto of = requester ? fmt::format(" zu '{}'", *requester) : std::string();
  if (req.words.empty()) return UnknownIssue{fmt::format("{} {} passt nicht{}.", *name, *present, of)};
  return UnknownIssue{
      fmt::format("{} passt nicht{}: gebraucht wird {}, installiert ist {}.", *name, of, req.words, *present)};
}

}  // namespace

bool is_platform_requirement(std::string_view mod_id) {
  for (std::string_view platform :
       {"minecraft", "java", "fabricloader", "fabric-loader", "quilt_loader", "forge", "neoforge", "fml", "javafml"})
    if (mod_id == platform) return true;
  return false;
}

bool above_range(std::string_view version, std::string_view range) {
  return position_of(version, maven_requirement(range)) == Position::above;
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
  std::optional<std::string> wanted = by ? std::optional<std::string>(*by) : std::nullopt;
  if (is_platform_requirement(*id)) {
    auto present = *actual == "[MISSING]" ? std::nullopt : std::optional<std::string>(*actual);
    if (auto told = platform_finding(*id, wanted, std::nullopt, maven_requirement(range.value_or("")), present))
      return told;
    return UnknownIssue{std::string(line)};
  }
  std::optional<std::string> required = range ? std::optional<std::string>(*range) : std::nullopt;
  if (*actual == "[MISSING]") return MissingModIssue{std::string(*id), required, wanted};
  return OutdatedModIssue{std::string(*id), required, std::string(*actual), wanted};
}

std::optional<CrashIssue> fabric_platform_requirement(std::string_view platform_id, std::string_view phrase,
                                                      const std::optional<std::string>& requester,
                                                      const std::optional<std::string>& requester_version,
                                                      const std::optional<std::string>& present) {
  return platform_finding(platform_id, requester, requester_version, fabric_requirement(phrase), present);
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
  if (!contains(line, "(0 valid options")) return std::nullopt;
  std::optional<std::string_view> wanted;
  std::string_view rest;
  if (auto at = line.find("Dependency for {"); at != std::string_view::npos) {
    rest = line.substr(at + 15);
    auto close = rest.find('}');
    if (close == std::string_view::npos) return std::nullopt;
    wanted = quoted_after(rest.substr(0, close), "'");
    rest = rest.substr(close + 1);
  } else if (auto older = line.find("Dependency for mod '"); older != std::string_view::npos) {
    rest = line.substr(older + 20);
    auto close = rest.find('\'');
    if (close == std::string_view::npos) return std::nullopt;
    wanted = rest.substr(0, close);
    rest = rest.substr(close + 1);
  } else {
    return std::nullopt;
  }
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
