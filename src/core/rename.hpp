#pragma once
// Switching a file between two names of its own ("x.jar" ⇄ "x.jar.disabled") never replaces
// the other name: both can exist, and each may be the only copy of something the player keeps.

#include <filesystem>

#include "core/error.hpp"

namespace quarn {

// Blocking. Renames `from` to `to`; when something is at `to` already, nothing changes and the
// Io error names both files.
Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The error of rename_without_replacing for a taken name.
AppError name_taken_error(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quarn
