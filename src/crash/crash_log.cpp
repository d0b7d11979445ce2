#include "crash/crash_log.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "core/text_case.hpp"
#include "core/utf8.hpp"
#include "crash/loader_forms.hpp"
#include "crash/text.hpp"

namespace quarn {

using crash::contains;
using crash::first_word;
using crash::is_mod_id;
using crash::is_mod_id_char;
using crash::is_platform_requirement;
using crash::lines_of;
using crash::present_version;

namespace {

constexpr std::size_t kParenSearchChars = 200;  // last position at which a "(" is looked at

// The text between the first and the second occurrence of `sep` (or the end); none without one.
std::optional<std::string_view> second_piece(std::string_view text, std::string_view sep) {
  auto first = text.find(sep);
  if (first == std::string_view::npos) return std::nullopt;
  auto rest = text.substr(first + sep.size());
  auto second = rest.find(sep);
  return second == std::string_view::npos ? rest : rest.substr(0, second);
}

bool is_version_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
}

// Every character outside the version alphabet removed from both ends. The alphabet is ASCII,
// so removing bytes removes whole characters.
std::string strip_version(std::string_view word) {
  std::size_t b = 0, e = word.size();
  while (b < e && !is_version_char(word[b])) ++b;
  while (e > b && !is_version_char(word[e - 1])) --e;
  return std::string(word.substr(b, e - b));
}

std::optional<std::string> version_after(std::string_view line, std::string_view marker) {
  auto piece = second_piece(line, marker);
  if (!piece) return std::nullopt;
  auto word = first_word(*piece);
  if (!word) return std::nullopt;
  return strip_version(*word);
}

// The requiring mod: inside the first "(" group before "requires".
std::optional<std::string> wanted_by_of(std::string_view line) {
  auto req = line.find("requires");
  auto head = line.substr(0, req);
  auto open = head.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  auto inner = head.substr(open + 1);
  if (auto next = inner.find('('); next != std::string_view::npos) inner = inner.substr(0, next);
  if (auto close = inner.find(')'); close != std::string_view::npos) inner = inner.substr(0, close);
  return std::string(trim(inner));
}

// A mod id written bare at the start of the text ("examplelib, which is missing!"). It must
// end at one of `enders`, white space or the end, so that "my.mod" gives nothing.
std::optional<std::string> bare_mod_id(std::string_view text, std::string_view enders = ",!") {
  auto id = leading_mod_id(text);
  if (id.empty()) return std::nullopt;
  auto rest = text.substr(id.size());
  if (!rest.empty() && enders.find(rest.front()) == std::string_view::npos &&
      !is_white_space(decode_utf8_at(rest, 0).cp))
    return std::nullopt;
  return std::string(id);
}

// The required mod of a requirement line: behind "of mod " as "(id)" or a bare id; without
// "of mod ", behind the first " of " after "requires" in the same two forms.
std::optional<std::string> required_mod(std::string_view line) {
  std::optional<std::string_view> piece = second_piece(line, "of mod ");
  if (!piece) {
    auto req = line.find("requires");
    auto tail = line.substr(req == std::string_view::npos ? 0 : req);
    piece = second_piece(tail, " of ");
  }
  if (!piece) return std::nullopt;
  if (auto id = paren_mod_id(*piece)) return id;
  return bare_mod_id(*piece);
}

// The requiring mod as the loader names it right before its version: the last "(id)" before
// "requires", so that a name with parentheses ("Mod 'Sodium Extra (Fabric)' (sodium-extra) 0.5.7
// requires ...") does not stand for the id.
std::optional<std::string> requester_of(std::string_view line) {
  auto head = line.substr(0, line.find("requires"));
  auto close = head.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  auto open = head.rfind('(', close);
  if (open == std::string_view::npos) return std::nullopt;
  auto id = head.substr(open + 1, close - open - 1);
  if (!is_mod_id(id)) return std::nullopt;
  return std::string(id);
}

// The requiring mod's version: the word between its "(id)" and "requires" ("Mod 'Fabric API'
// (fabric-api) 0.141.4+1.21.11 requires ...").
std::optional<std::string> requester_version_of(std::string_view line) {
  auto head = line.substr(0, line.find("requires"));
  auto close = head.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  auto words = split_white_space(head.substr(close + 1));
  if (words.size() != 1) return std::nullopt;
  return words.front();
}

// The words between "requires " and " of " ("version 0.16.1 or later").
std::string_view requirement_phrase(std::string_view line) {
  auto req = line.find("requires ");
  if (req == std::string_view::npos) return {};
  auto rest = line.substr(req + 9);
  return rest.substr(0, rest.find(" of "));
}

std::optional<CrashIssue> version_requirement(std::string_view line) {
  if (!contains(line, "requires version") && !contains(line, "requires any version")) return std::nullopt;
  auto mod_id = required_mod(line);
  if (!mod_id) return std::nullopt;
  // The id right before the requiring mod's version wins over the first parenthesis, which
  // may be part of its display name ("Mod 'Sodium Extra (Fabric)' (sodium-extra) 0.5.7 ...").
  auto wanted_by = requester_of(line);
  if (!wanted_by) wanted_by = wanted_by_of(line);
  auto required = version_after(line, "requires version");
  std::optional<CrashIssue> found;
  std::optional<std::string> have;
  if (contains(line, "which is missing")) {
    found = MissingModIssue{*mod_id, required, wanted_by};
  } else if (auto got = second_piece(line, ", got ")) {
    have = present_version(*got);
    found = OutdatedModIssue{*mod_id, required, have, wanted_by};
  } else if (auto only = line.find("but only "); only != std::string_view::npos) {
    // "..., but only the wrong version is present: 1.4.2!" (and "versions are", "a different").
    auto rest = line.substr(only);
    auto present = rest.find("present: ");
    if (present == std::string_view::npos) return std::nullopt;
    have = present_version(rest.substr(present + 9));
    found = OutdatedModIssue{*mod_id, required, have, wanted_by};
  } else {
    return std::nullopt;
  }
  if (is_platform_requirement(*mod_id)) {
    const bool missing = std::holds_alternative<MissingModIssue>(*found);
    if (!missing && !have) return UnknownIssue{std::string(line)};
    auto requester = requester_of(line);
    if (!requester) requester = wanted_by;
    if (auto told = crash::fabric_platform_requirement(*mod_id, requirement_phrase(line), requester,
                                                       requester_version_of(line), have))
      return told;
    return UnknownIssue{std::string(line)};
  }
  return found;
}

// A mixin config named for its loader ("forge-badoptimizations.mixins.json") stands for the mod
// without that prefix when that mod is installed and no installed jar is the whole name's. Fabric
// API's own modules ("fabric-screen-api-v1", nested in the Fabric API jar, which declares only
// its own id) are known by the whole name: without an installed mod for the shorter one, the
// name stays whole.
std::string_view without_loader_prefix(std::string_view name, std::span<const ModFile> mods) {
  for (std::string_view prefix : {"forge-", "fabric-", "neoforge-", "quilt-"})
    if (name.starts_with(prefix) && name.size() > prefix.size() && !find_mod_file(name, mods) &&
        find_mod_file(name.substr(prefix.size()), mods))
      return name.substr(prefix.size());
  return name;
}

std::optional<std::string> mixin_name(std::string_view line, std::span<const ModFile> mods) {
  if (auto at = line.find(".mixins.json"); at != std::string_view::npos) {
    auto name = trailing_mod_id(line.substr(0, at));
    if (!name.empty()) return std::string(without_loader_prefix(name, mods));
  }
  if (line.empty() || line.front() != '[') return std::nullopt;
  auto close = line.find(']', 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto name = line.substr(1, close - 1);
  if (!is_mod_id(name)) return std::nullopt;
  return std::string(name);
}

// The mod id written right after `marker`, ending at white space, ",", ":", "]" or the end of
// the line ("for mod (unknown)" names none).
std::optional<std::string> id_after(std::string_view line, std::string_view marker) {
  auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return bare_mod_id(line.substr(at + marker.size()), ",:]");
}

// The mod of a failed mixin. Current Mixin names it ("Mixin apply for mod sodium failed
// sodium.mixins.json:X from mod sodium -> ...", "... in a.mixins.json:X from mod a failed
// injection check"); older lines, and the MixinApplyError of "Mixin [a.mixins.json:X] from phase
// [DEFAULT] in config [a.mixins.json] FAILED during APPLY", only name the config file, whose
// prefix (or a leading "[id]") stands for the mod.
std::optional<std::string> failed_mixin_mod(std::string_view line, std::span<const ModFile> mods) {
  bool older =
      contains(line, "Mixin apply failed") || contains(line, "Mixin prepare failed") ||
      (contains(line, "Mixin [") && (contains(line, "FAILED during APPLY") || contains(line, "FAILED during PREPARE")));
  bool current = contains(line, "Mixin apply for mod ") || contains(line, "Mixin prepare for mod ");
  bool injection = contains(line, "failed injection check");
  if (!older && !current && !injection) return std::nullopt;
  if (current) {
    if (auto id = id_after(line, "Mixin apply for mod ")) return id;
    if (auto id = id_after(line, "Mixin prepare for mod ")) return id;
  }
  if (auto id = id_after(line, "from mod ")) return id;
  if (!older && !current) return std::nullopt;
  return mixin_name(line, mods);
}

bool is_java_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '.';
}

// A Java throwable of the Error kind named on the line: a qualified class name ending in
// "Error", followed by ":" or the end of the line ("java.lang.StackOverflowError: ...").
bool names_java_error(std::string_view line) {
  auto body = trim(line);
  for (auto at = body.find("Error"); at != std::string_view::npos; at = body.find("Error", at + 1)) {
    auto end = at + 5;
    if (end < body.size() && body[end] != ':') continue;
    auto start = at;
    while (start > 0 && is_java_name_char(body[start - 1])) --start;
    auto name = body.substr(start, end - start);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.front() == '.') continue;
    char first = name[dot + 1];
    if (first >= 'A' && first <= 'Z') return true;
  }
  return false;
}

// The first number after `marker`, if digits follow it.
std::optional<unsigned> number_after(std::string_view line, std::string_view marker) {
  auto at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  auto rest = line.substr(at + marker.size());
  unsigned value = 0;
  std::size_t n = 0;
  while (n < rest.size() && n < 6 && rest[n] >= '0' && rest[n] <= '9') value = value * 10 + (rest[n++] - '0');
  if (n == 0) return std::nullopt;
  return value;
}

// Class file version 49 came with Java 5; every Java since adds one.
constexpr unsigned kFirstClassFileVersion = 49;
constexpr unsigned kClassFileToJava = 44;

// "…has been compiled by a more recent version of the Java Runtime (class file version 65.0),
// this version of the Java Runtime only recognizes class file versions up to 61.0": the Java
// that the game needs, in the player's words.
std::optional<std::string> newer_java_needed(std::string_view line) {
  if (!contains(line, "UnsupportedClassVersionError")) return std::nullopt;
  auto needed = number_after(line, "class file version ");
  if (!needed || *needed < kFirstClassFileVersion) return std::nullopt;
  auto have = number_after(line, "class file versions up to ");
  if (have && *have >= kFirstClassFileVersion && *have < *needed)
    return fmt::format("Das Spiel braucht Java {} (Klassendateiversion {}), gestartet wurde es mit Java {}.",
                       *needed - kClassFileToJava, *needed, *have - kClassFileToJava);
  return fmt::format("Das Spiel braucht Java {} (Klassendateiversion {}), gestartet wurde es mit einem älteren Java.",
                     *needed - kClassFileToJava, *needed);
}

// Mods built for a newer Java than the one that ran the game: the switched-on jar that holds
// the named class, else every switched-on jar whose classes the running Java cannot read.
void newer_java_mods(const TooNewClass& cls, std::span<const ModFile> mods, std::vector<CrashIssue>& found) {
  auto java_of = [](unsigned version) { return version - kClassFileToJava; };
  auto blame = [&](const ModFile& mod, unsigned version) {
    auto id = mod.mod_ids.empty() ? mod.filename : mod.mod_ids.front();
    if (id.ends_with(".jar") && mod.mod_ids.empty()) id.resize(id.size() - 4);
    std::string ran = cls.running_version && *cls.running_version >= kFirstClassFileVersion
                          ? fmt::format("gestartet wurde das Spiel mit Java {}", java_of(*cls.running_version))
                          : std::string("gestartet wurde das Spiel mit einem älteren Java");
    auto reason =
        fmt::format("'{}' ist für Java {} gebaut (Klassendateiversion {}), {}.", id, java_of(version), version, ran);
    found.emplace_back(CrashingModIssue{std::move(id), mod.filename, std::move(reason)});
  };
  for (const auto& mod : mods)
    if (mod.enabled && std::ranges::find(mod.named_classes, cls.name) != mod.named_classes.end()) {
      blame(mod, cls.class_file_version);
      return;
    }
  const unsigned unreadable = cls.running_version ? *cls.running_version + 1 : cls.class_file_version;
  for (const auto& mod : mods)
    if (mod.enabled && mod.class_file_version >= unreadable) blame(mod, mod.class_file_version);
}

bool has_crashing(const std::vector<CrashIssue>& list, std::string_view id) {
  for (const auto& issue : list)
    if (auto* c = std::get_if<CrashingModIssue>(&issue); c && c->mod_id == id) return true;
  return false;
}

std::string_view strip_table_prefix(std::string_view line) {
  auto s = trim(line);
  while (!s.empty() && s.front() == '|') s.remove_prefix(1);
  s = trim(s);
  while (s.starts_with("(*)")) s.remove_prefix(3);
  return trim(s);
}

}  // namespace

std::string_view leading_mod_id(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_mod_id_char(text[n])) ++n;
  return text.substr(0, n);
}

std::string_view trailing_mod_id(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && is_mod_id_char(text[n - 1])) --n;
  return text.substr(n);
}

std::optional<std::string> paren_mod_id(std::string_view text) {
  std::optional<std::string> candidate;
  std::size_t chars = 0;  // character position of byte `i`
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '(') {
      auto close = text.find(')', i + 1);
      if (close == std::string_view::npos) break;
      auto inner = text.substr(i + 1, close - i - 1);
      if (is_mod_id(inner)) candidate = std::string(inner);
      // Jump to the ")": the position counts the characters passed over.
      for (std::size_t p = i; p < close; p += decode_utf8_at(text, p).len) ++chars;
      i = close;
    }
    if (chars >= kParenSearchChars) break;
    i += decode_utf8_at(text, i).len;
    ++chars;
  }
  return candidate;
}

std::optional<std::string> find_mod_file(std::string_view mod_id, std::span<const ModFile> mods) {
  auto id = unicode_lower(mod_id);
  auto by_declared_id = [&](const ModFile& mod) {
    for (const auto& declared : mod.mod_ids)
      if (unicode_lower(declared) == id) return true;
    return false;
  };
  auto by_name = [&](const ModFile& mod) {
    return mod.mod_ids.empty() && unicode_lower(mod.filename).find(id) != std::string::npos;
  };
  // The jar the game loaded is a switched-on one; a switched-off copy (an older version the
  // outdated-mod fix set aside) is named only when no switched-on jar fits.
  for (bool enabled : {true, false}) {
    for (const auto& mod : mods)
      if (mod.enabled == enabled && by_declared_id(mod)) return mod.filename;
    for (const auto& mod : mods)
      if (mod.enabled == enabled && by_name(mod)) return mod.filename;
  }
  return std::nullopt;
}

std::vector<TooNewClass> classes_too_new(std::string_view text) {
  constexpr std::string_view kMarker = "UnsupportedClassVersionError: ";
  std::vector<TooNewClass> out;
  for (auto line : lines_of(text)) {
    auto at = line.find(kMarker);
    if (at == std::string_view::npos) continue;
    auto word = first_word(line.substr(at + kMarker.size()));
    auto needed = number_after(line, "class file version ");
    if (!word || !needed || *needed < kFirstClassFileVersion) continue;
    std::string name;
    for (char c : *word) {
      if (c != '/' && !is_java_name_char(c)) break;
      name += c == '.' ? '/' : c;
    }
    if (name.empty() || name.front() == '/' || name.back() == '/') continue;
    auto running = number_after(line, "class file versions up to ");
    if (running && *running >= *needed) running.reset();
    if (std::ranges::any_of(out, [&](const TooNewClass& c) { return c.name == name; })) continue;
    out.push_back(TooNewClass{std::move(name), *needed, running});
  }
  return out;
}

std::string keep_last_chars(std::string_view text, std::size_t count) {
  return std::string(crash::last_chars(text, count));
}

std::string crash_issue_key(const CrashIssue& issue) {
  struct Key {
    std::string operator()(const MissingModIssue& i) const { return "missing:" + i.mod_id; }
    std::string operator()(const OutdatedModIssue& i) const { return "outdated:" + i.mod_id; }
    std::string operator()(const CrashingModIssue& i) const { return "crashing:" + i.mod_id; }
    std::string operator()(const OutOfMemoryIssue&) const { return "oom"; }
    std::string operator()(const UnknownIssue& i) const { return "unknown:" + i.reason; }
  };
  return std::visit(Key{}, issue);
}

std::vector<CrashIssue> analyze_crash_log(std::string_view text, std::span<const ModFile> mods) {
  std::vector<CrashIssue> found;
  const auto lines = lines_of(text);

  if (contains(text, "OutOfMemoryError")) found.emplace_back(OutOfMemoryIssue{});

  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto line = lines[i];
    std::string_view next = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
    if (auto issue = crash::forge_dependency(line))
      found.push_back(std::move(*issue));
    else if (auto stated = crash::loader_requirement(line, next))
      found.push_back(std::move(*stated));
    else if (auto quilt = crash::quilt_dependency(line))
      found.push_back(std::move(*quilt));
    else if (auto req = version_requirement(line))
      found.push_back(std::move(*req));
  }

  for (auto line : lines) {
    auto name = failed_mixin_mod(line, mods);
    if (!name) continue;
    auto file = find_mod_file(*name, mods);
    auto reason = fmt::format("Mixin von '{}' konnte nicht angewendet werden", *name);
    found.emplace_back(CrashingModIssue{std::move(*name), std::move(file), std::move(reason)});
  }

  for (const auto& cls : classes_too_new(text)) newer_java_mods(cls, mods, found);

  for (std::size_t i = 0; i < lines.size(); ++i)
    if (auto named = crash::loader_crashing_mod(lines, i, mods)) found.emplace_back(std::move(*named));

  if (auto at = text.find("-- Mods --"); at != std::string_view::npos) {
    auto section = crash::first_chars(text.substr(at), kModsSectionChars);
    for (auto line : lines_of(section)) {
      if (!contains(line, "(*)")) continue;
      auto id = leading_mod_id(strip_table_prefix(line));
      if (id.empty() || id == "Mod" || id == "ID" || has_crashing(found, id)) continue;
      found.emplace_back(
          CrashingModIssue{std::string(id), find_mod_file(id, mods), "Im Crash-Report als Verursacher markiert"});
    }
  }

  std::vector<CrashIssue> kept;
  std::unordered_set<std::string> seen;
  for (auto& issue : found)
    if (seen.insert(crash_issue_key(issue)).second) kept.push_back(std::move(issue));

  if (kept.empty()) {
    for (auto line : lines) {
      if (auto java = newer_java_needed(line)) {
        kept.emplace_back(UnknownIssue{std::move(*java)});
        return kept;
      }
    }
    for (auto line : lines) {
      if (contains(line, "Exception") || contains(line, "Caused by:") || names_java_error(line)) {
        kept.emplace_back(UnknownIssue{std::string(line)});
        break;
      }
    }
  }
  return kept;
}

}  // namespace quarn
