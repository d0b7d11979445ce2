#pragma once
// Where every file of the launcher lives. The path helpers only compute paths; the directory
// makers run on the blocking pool (their _sync forms are for code already on it).

#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "core/runtime.hpp"

namespace quarn {

namespace fs = std::filesystem;

// The user's data folder + "QuarnLauncher", made absolute once so that child processes started
// in another working directory still find their files.
fs::path data_root();

// The data root and its eight fixed subdirectories, in creation order.
Task<Status> create_data_dirs(const fs::path& root);

// Creates a directory with its parents on the blocking pool; one that another task made meanwhile
// is no failure. Errors: Io.
Task<Status> ensure_dir(fs::path dir);
Status ensure_dir_sync(const fs::path& dir);

// Creates a file's parent directory chain; a bare file name needs nothing.
Task<Status> ensure_parent_dir(const fs::path& path);
Status ensure_parent_dir_sync(const fs::path& path);

// An id used as exactly one path component: not empty, ".", "..", and free of "/", "\", ":",
// NUL and other control characters. Stored ids can be edited by hand, so every caller checks.
bool is_plain_name(std::string_view id);

Result<fs::path> version_dir(const fs::path& root, std::string_view id);
// An id that is not a plain name names no instance.
Result<fs::path> instance_dir(const fs::path& root, std::string_view id);
fs::path asset_indexes_dir(const fs::path& root);
fs::path asset_objects_dir(const fs::path& root);
fs::path libraries_dir(const fs::path& root);
fs::path natives_dir(const fs::path& root);
fs::path java_dir(const fs::path& root);

// A path given as UTF-8 text (JSON, the page) and back.
fs::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const fs::path& p);

// The key of the file a path names, for tables and locks of files: its normal form as UTF-8, in
// the form the file system compares names (platform::file_name_key). Two paths that differ only
// in letter case have one key on Windows, where they are one file, and two on Linux.
std::string file_key(const fs::path& path);

}  // namespace quarn
