#pragma once
// Paths named by downloaded documents (a library's artifact path, an asset hash, a runtime
// file's key) are joined to a folder of ours; they must not be able to leave it.

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace quarn {

// A relative path with "/" (or "\") between its parts that stays below any base it is joined
// to: not empty, not absolute, no ".." part, no drive or stream prefix (":"), no NUL. Empty and
// "." parts are dropped. Refused with Other "unsafe path in <what>: <text>".
Result<std::filesystem::path> checked_relative_path(std::string_view text, std::string_view what);

// A link target as written in a runtime manifest: kept only when, taken from the folder that
// holds the link (`link_key`'s parent), it still names a place inside the base folder. ".." may
// only lead the target; the caller must make sure the link's folder on disk is the one its key
// names (no link on the way), or the leading ".." would climb from somewhere else.
bool link_target_stays_inside(std::string_view link_key, std::string_view target);

}  // namespace quarn
