#pragma once
// What an instance left behind after a crash: the end of its game log and the head and end of its
// newest crash report, analysed together with its mods (their file names, whether they are
// switched on, and the mod ids their jars declare). Reading never fails: a file that is missing
// or unreadable adds nothing; a file that is not UTF-8 is read as Windows-1252.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/runtime.hpp"
#include "crash/crash_log.hpp"
#include "mods/mod_folder.hpp"

namespace quarn {

// Kept from the end of the log and from the end of the crash report, in characters.
inline constexpr std::size_t kLogTailChars = 32000;
// Kept from the end of the combined text for display.
inline constexpr std::size_t kExcerptChars = 4000;
// Kept from the head of the crash report as well: Forge and NeoForge write the description, the
// throwable and the failing mod's section first, and a large pack's mod list after them easily
// fills the 32,000 characters kept from the end.
inline constexpr std::size_t kReportHeadChars = 8000;

struct CrashAnalysis {
  std::optional<std::string> log_path;    // when something exists at logs/latest.log
  std::optional<std::string> crash_path;  // the chosen entry of crash-reports
  std::string raw_excerpt;
  std::vector<CrashIssue> issues;
};

// A log file's text (as decode_log_text reads it: UTF-16 after its byte-order mark, else UTF-8,
// or Windows-1252 when the bytes read are not UTF-8) read from its two ends only, so a long log costs no more than a
// short one: the whole text when it has at most `head_chars` + `tail_chars` characters, else its first `head_chars`
// characters and a line feed (none when `head_chars` is 0) followed by its last `tail_chars` characters. None when it
// is no regular file or cannot be read.
std::optional<std::string> read_text_ends(const std::filesystem::path& file, std::size_t head_chars,
                                          std::size_t tail_chars);
// The last `max_chars` characters (read_text_ends without a head).
std::optional<std::string> read_text_tail(const std::filesystem::path& file, std::size_t max_chars);

// The entry of the folder with the latest last-write time; of equal times the one enumerated
// first. Names and kinds are not looked at. None when the folder cannot be read.
std::optional<std::filesystem::path> newest_crash_report(const std::filesystem::path& crash_dir);

// At most this many class files are read per jar to find the Java it is built for: a mod's
// classes come from one compiler, so a large jar's first thousands tell.
inline constexpr std::size_t kClassHeadsRead = 4096;

// The installed mods of the listing with the ids their jars in the instance's "mods" folder
// declare (a jar that cannot be read declares none); with `classes` the crash text names as too
// new, each switched-on jar's share of them and the newest class file version among its own
// classes (ModFile); blocking file work.
std::vector<ModFile> read_mod_files(const std::filesystem::path& instance_dir, std::span<const ModEntry> mods,
                                    std::span<const TooNewClass> classes = {});

// The whole analysis of one instance folder, with the instance's mods as list_mods gives them;
// blocking file work (call on the blocking pool).
CrashAnalysis analyze_instance_crash(const std::filesystem::path& instance_dir, std::span<const ModEntry> mods);

// The analysis of the instance with this id, with its mods (enabled and disabled alike, each
// under its enabled name, in the listing's order; a listing that fails leaves the findings
// without file names). Never fails on files; an id that cannot name an instance folder is
// InstanceNotFound.
Task<Result<CrashAnalysis>> analyze_crash_of(std::filesystem::path root, std::string instance_id);

}  // namespace quarn
