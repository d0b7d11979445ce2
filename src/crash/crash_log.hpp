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
// on. When the crash text names classes built for a newer Java (classes_too_new), also those of
// them the jar holds and the highest class file version among the jar's own classes (0 when
// none was read).
struct ModFile {
  std::string filename;
  std::vector<std::string> mod_ids;
  bool enabled = true;
  std::vector<std::string> named_classes;
  unsigned class_file_version = 0;
};

// A class the crash text names as built for a newer Java than the one that ran it
// ("java.lang.UnsupportedClassVersionError: com/example/Mod has been compiled by a more recent
// version of the Java Runtime (class file version 69.0), this version of the Java Runtime only
// recognizes class file versions up to 65.0").
struct TooNewClass {
  std::string name;  // as a jar names its entry, without ".class": "com/example/Mod"
  unsigned class_file_version = 0;
  std::optional<unsigned> running_version;  // the newest class file version the Java that ran reads
  bool operator==(const TooNewClass&) const = default;
};

// Each class named so, once, in the order of the text.
std::vector<TooNewClass> classes_too_new(std::string_view text);

// The length of the crash report's mod table that is examined.
inline constexpr std::size_t kModsSectionChars = 8000;

// Findings in rule order (memory, version requirements, failed mixins, mods built for a newer
// Java, mods the loader names as failed or duplicated, the report's mod table), de-duplicated by
// crash_issue_key, with the first exception or Java error line as the fallback (for a class file
// too new for the Java that ran it, a sentence naming the Java the game needs).
//
// A class too new for the Java that ran it is a mod's when a switched-on jar holds it. A class
// of the game (Mixin gives a game class the class file version of the mixins applied to it) is a
// mod's when switched-on jars are built for a newer Java than the one that ran: those mods are
// named. Only without such a jar does the game itself need the newer Java.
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
