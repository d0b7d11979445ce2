#pragma once
// Links named by a runtime manifest: their targets must not lead outside the runtime folder.
// (The names of the files themselves go through check_relative_path in core/relative_path.hpp.)

#include <filesystem>
#include <string_view>

#include "core/relative_path.hpp"

namespace quarn {

// A link target as written in a runtime manifest: kept only when, taken from the folder that
// holds the link (`link_key`'s parent), it still names a place inside the base folder. ".." may
// only lead the target; the caller must make sure the link's folder on disk is the one its key
// names (no link on the way), or the leading ".." would climb from somewhere else.
bool link_target_stays_inside(std::string_view link_key, std::string_view target);

}  // namespace quarn
