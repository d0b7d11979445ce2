#pragma once
// The bounds against archive bombs, as launcher-config.json sets them:
//
//   "archive_limits": { "max_archive_bytes": 1073741824, "max_entry_bytes": 536870912,
//                       "max_overrides_bytes": 2147483648, "max_entries": 100000,
//                       "max_manifest_bytes": 8388608 }
//
// Every key is optional and defaults to the value shown.

#include <cstdint>
#include <expected>
#include <string>

#include "archive/zip_reader.hpp"
#include "core/json.hpp"

namespace quarn {

struct ArchiveLimits {
  zip::Limits zip;                                 // archive size, entry size, entry count, document size
  std::uint64_t max_overrides_bytes = 2ull << 30;  // all override files of one modpack together
};

// Reads "archive_limits" from the whole launcher-config document; absent means the defaults.
// The error text names the offending key.
std::expected<ArchiveLimits, std::string> read_archive_limits(const Json& config);

}  // namespace quarn
