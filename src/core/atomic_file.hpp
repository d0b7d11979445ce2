#pragma once
// Every file the launcher owns is replaced in one step: written to a temporary file in the same
// folder, flushed to disk, then renamed over the old one. An interrupted save leaves the old
// file whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/runtime.hpp"

namespace quarn {

// Blocking; call from the blocking pool. Creates the parent folder when it is missing. A name of
// the temporary files' forms (is_temporary_file_name) is refused with an Io error.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same from a coroutine.
Task<Status> write_file_atomic_async(std::filesystem::path path, std::string bytes);

// How much a whole-file read takes unless told otherwise: documents, stores, settings, logs.
inline constexpr std::uint64_t kWholeFileLimit = 64ull << 20;
// For jars read whole (a game's client, a library compared with its installer's copy).
inline constexpr std::uint64_t kWholeJarLimit = 1ull << 30;

// Blocking. The one whole-file read: the file must be a regular file (a link to one counts); a
// FIFO, a device or a folder in its place is an Io error naming the path, and nothing waits on
// it; a file longer than `limit` bytes is an Io error naming the path. A missing file is the
// system's "no such file" error.
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit = kWholeFileLimit);

// Blocking. A store file of the launcher's own (instances.json, settings.json, accounts.json,
// launcher-config.json) as read_file reads it, less a UTF-8 byte-order mark at its start: Windows
// editors write one (Notepad's older default, PowerShell 5.1), and the file is still the
// player's. The JSON reader refuses the mark everywhere else, so it goes only here.
Result<std::string> read_store_text(const std::filesystem::path& path);

// Moves a damaged file aside as "<name>.corrupt-<UTC time>" in the same folder so that the
// next save cannot destroy it. Returns the new path.
Result<std::filesystem::path> keep_aside(const std::filesystem::path& path);

}  // namespace quarn
