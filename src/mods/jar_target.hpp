#pragma once
// The one rule of every jar install into a mods folder (the mod list's install and update, the
// boosts' installs, the crash fixes, the hardcore pack): a jar is never put in place of another
// jar of the player's. What is already under the jar's name stays, unless it is that very file
// or the launcher's own install of the same catalogue project.

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "mods/mod_folder.hpp"

namespace quarn {

enum class JarTarget {
  Free,      // nothing is there
  SameFile,  // a file with the expected SHA-1: the jar is installed already
  Own,       // the catalogue jar of the same project, recorded under that name: it may be replaced
};

// Blocking. What is at `target`, the place of a jar with the SHA-1 `sha1` and the catalogue
// record `incoming`; `recorded` is the catalogue entry stored under the target's name. Anything
// else there stops the install (taken_by_another_jar) and stays as it is.
Result<JarTarget> check_jar_target(const std::filesystem::path& target, const std::optional<std::string>& sha1,
                                   const ModEntryMeta* recorded, const std::optional<ModEntryMeta>& incoming);

// The refusal of an install whose place holds another jar: Io FileExists naming that file.
AppError taken_by_another_jar(const std::filesystem::path& target);

}  // namespace quarn
