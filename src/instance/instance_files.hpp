#pragma once
// File work on instance directories. Blocking; run on the blocking pool.

#include <filesystem>

#include "core/error.hpp"

namespace quarn {

// Copies a directory tree depth first with an explicit work stack (its depth costs no call
// depth). Files and links to files are copied as the content they point to, replacing an
// existing target; a link to a directory is never entered and is recreated as a link. Stops at
// the first failure; what was copied stays.
Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// Removes a directory with everything under it. Links inside are removed as links: nothing
// they point to is touched.
Status remove_dir_tree(const std::filesystem::path& dir);

}  // namespace quarn
