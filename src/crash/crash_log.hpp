#pragma once
// The text analysis behind the crash dialog: the end of the game log and of the newest crash
// report go in, a few findings the player can act on come out (a missing mod, a mod of the
// wrong version, a mod named as the cause, too little memory, or else the first exception
// or error line). Pure functions: nothing is read from disk and nothing fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace quarn {

struct MissingModIssue {
  std::string mod_id;
  std::optional<std::string> required_version;
  std::optional<std::string> wanted_by;
  bool operator==(const MissingModIssue&) const = default;
};

struct OutdatedModIssue {
  std::string mod_id;
  std::optional<std::string> required_version;
  std::optional<std::string> current_version;
  std::optional<std::string> wanted_by;
  bool operator==(const OutdatedModIssue&) const = default;
};

struct CrashingModIssue {
  std::string mod_id;
  std::optional<std::string> filename;  // the installed jar of the mod (find_mod_file)
  std::string reason;                   // a German sentence for the player
  bool operator==(const CrashingModIssue&) const = default;
};

struct OutOfMemoryIssue {
  std::optional<std::uint32_t> current_max_mb;  // part of the format; the analysis leaves it empty
  bool operator==(const OutOfMemoryIssue&) const = default;
};

struct UnknownIssue {
  std::string reason;  // the crash text's own line, or a German sentence for a too old Java
  bool operator==(const UnknownIssue&) const = default;
};

using CrashIssue = std::variant<MissingModIssue, OutdatedModIssue, CrashingModIssue, OutOfMemoryIssue, UnknownIssue>;

// An installed mod as the analysis sees it: the jar's file name (its enabled form), the mod ids
// the jar declares (none when it declares none or could not be read) and whether it is switched
// on.
struct ModFile {
  std::string filename;
  std::vector<std::string> mod_ids;
  bool enabled = true;
};

// The length of the crash report's mod table that is examined.
inline constexpr std::size_t kModsSectionChars = 8000;

// Findings in rule order (memory, version requirements, failed mixins, mods the loader names as
// failed or duplicated, the report's mod table), de-duplicated by crash_issue_key, with the first
// exception or Java error line as the fallback (for a class file too new for the Java that ran
// it, a sentence naming the Java the game needs).
std::vector<CrashIssue> analyze_crash_log(std::string_view text, std::span<const ModFile> mods);

// The last `count` characters (Unicode scalar values) of the text.
std::string keep_last_chars(std::string_view text, std::size_t count);

// "missing:<id>", "outdated:<id>", "crashing:<id>", "oom", "unknown:<reason>".
std::string crash_issue_key(const CrashIssue& issue);

// Mod-id characters are A-Z, a-z, 0-9, "-" and "_".
std::string_view leading_mod_id(std::string_view text);
std::string_view trailing_mod_id(std::string_view text);
// The last parenthesised group of mod-id characters whose "(" lies within the first 201
// characters; an unclosed "(" ends the search.
std::optional<std::string> paren_mod_id(std::string_view text);
// The jar of a mod: the first file that declares the id (case ignored); without one, the first
// file that declares no id at all and whose lower-case name contains the lower-case id. A jar
// that declares other ids is never taken for its name. Switched-on jars come first: a
// switched-off one is named only when no switched-on jar fits.
std::optional<std::string> find_mod_file(std::string_view mod_id, std::span<const ModFile> mods);

}  // namespace quarn
