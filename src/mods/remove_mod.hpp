#pragma once
// Removing a mod jar or a pack file from an instance, in whichever form (enabled or disabled) it
// is there.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/runtime.hpp"

namespace quarn {

// Deletes "<filename>" and "<filename>.disabled" in `dir`; a form that is not there is skipped.
// Errors: Io.
Status remove_both_forms(const std::filesystem::path& dir, std::string_view filename);

// Deletes the jar in both forms, then drops its metadata entry (the file is written in every
// case). Errors: InstanceNotFound, "invalid filename", Io, Json.
Task<Status> remove_mod(std::filesystem::path root, std::string instance_id, std::string filename);

}  // namespace quarn
