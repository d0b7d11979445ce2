#pragma once
// The names of the launcher's own temporary files, made and recognised here alone. Nothing the
// launcher finishes carries one of them (see is_temporary_file_name), so a file of such a name
// that is still there at start-up was left by an interrupted save or transfer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quarn {

// The temporary file of one transfer: the destination with its last extension replaced by
// `token` and "part" ("1.21.4.jar" → "1.21.4.<token>.part", "archive.tar.gz" →
// "archive.tar.<token>.part"), or "." `token` ".part" appended to a name without one.
std::filesystem::path part_path(const std::filesystem::path& destination, std::string_view token);
// The same name without a token ("1.21.4.part"): the pattern a caller hands to
// download_replacing, which adds the transfer's token.
std::filesystem::path part_path(const std::filesystem::path& destination);
// A token no other transfer of any process uses: process_part_token(), "-", and the transfer's
// count in hex.
std::string unique_part_token();
// The part of every token this process makes that names the process: 12 lower-case hex digits.
std::string_view process_part_token();
// The form of write_file_atomic's temporary files: ".<name>.tmp-<12 lower-case hex digits>".
bool is_interrupted_save_name(std::string_view name);

// The token of a transfer's temporary file name, part_path with a token of unique_part_token:
// "<name>.<12 hex digits>-<count in hex, 1 to 16 digits, no leading zero>.part", lower case.
std::optional<std::string_view> part_name_token(std::string_view name);
inline bool is_abandoned_part_name(std::string_view name) { return part_name_token(name).has_value(); }

// Either form: a name the launcher gives only to files it has not finished.
inline bool is_temporary_file_name(std::string_view name) {
  return is_interrupted_save_name(name) || is_abandoned_part_name(name);
}

// The refusal of a file that would be finished under such a name (Io, naming it).
AppError temporary_name_error(const std::string& name);

}  // namespace quarn
