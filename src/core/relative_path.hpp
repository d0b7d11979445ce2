#pragma once
// Names that come from outside (archive entries, paths in downloaded documents) and are joined
// below a folder of ours. Every such name goes through this one check, so that every way a name
// could leave its folder, or mean something else to the file system, is refused in one place.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace quarn {

// A name Windows would not keep as given: a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1-9, LPT1-9, COM¹-³ and LPT¹-³; with any extension, in any case) or a name ending in a dot
// or a space. Plain text, so it can be checked anywhere; platform::is_reserved_file_name uses it
// on Windows.
bool is_windows_reserved_name(std::string_view part);

// Which file system the names are meant for: the names it reserves (none by default).
struct NameRules {
  bool (*reserved)(std::string_view part) = nullptr;
  static NameRules host();     // this system's (platform::is_reserved_file_name)
  static NameRules windows();  // Windows' own, on any system
};

// The parts of a relative name, joined as a path, or nothing when the name is unsafe.
// Parts are split at "/" and "\" alike; a run of separators counts as one, a trailing separator
// adds nothing and a "." part is dropped where it is not the first part. Refused: the empty
// text, a leading separator (absolute, UNC or device paths), any ":" (drive letters, streams),
// NUL and other control characters, any of < > " | ? * (which Windows does not allow in a name;
// refused on every system), a first part ".", any ".." part, and a part that the rules reserve
// (on Windows: device names, trailing dots or spaces).
std::optional<std::filesystem::path> relative_path_parts(std::string_view text, NameRules rules = NameRules::host());

inline bool is_plain_relative_path(std::string_view text, NameRules rules = NameRules::host()) {
  return relative_path_parts(text, rules).has_value();
}

// The checked path, ready to be joined below a folder; refused with Other "unsafe path: <text>"
// ("unsafe path in <what>: <text>" when the caller names what the text is), the text exactly
// as given.
Result<std::filesystem::path> check_relative_path(std::string_view text, std::string_view what = {});

// `base` joined with the checked text, after a lexical check that the result still lies below
// `base`; refused like check_relative_path.
Result<std::filesystem::path> join_below(const std::filesystem::path& base, std::string_view text,
                                         std::string_view what = {});

}  // namespace quarn
