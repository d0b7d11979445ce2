#pragma once
// Verified downloads. A file is fetched into a temporary file beside its destination while it
// is hashed, and takes the destination's name only when its SHA-1 is the expected one; a
// failed download leaves neither a temporary file nor a changed destination behind.
//
// Calls for the same destination (or for two destinations that share the temporary file) at
// the same time are run one after the other: the later call waits, then finds the file the
// first one put in place and makes no request of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

// The destination with its last extension replaced by "part" ("1.21.4.jar" → "1.21.4.part",
// "archive.tar.gz" → "archive.tar.part"), or ".part" appended to a name without one.
std::filesystem::path part_path(const std::filesystem::path& destination);

// Puts the file from `url` at `destination`.
// With an expected SHA-1 (40 lower-case hex digits, compared exactly): a present file with that
// digest is kept without any request; otherwise the download must have that digest, or the
// result is HashMismatch naming the destination and nothing changes on disk.
// Without one: a present file is kept as it is; otherwise the download is taken unchecked.
// Errors: Io (directories, the temporary file, the rename), Http (transfer, status 400–599),
// HashMismatch. Nothing is retried.
Task<Status> download_to_part(HttpClient& http, std::string url, std::filesystem::path destination,
                              std::optional<std::string> expected_sha1);

// As download_to_part, but a present file of exactly `expected_size` bytes is accepted without
// being read.
Task<Status> ensure_downloaded(HttpClient& http, std::string url, std::filesystem::path destination,
                               std::string expected_sha1, std::uint64_t expected_size);

// Fetches `url` every time (a present destination is never reused) into `part`, and renames
// the result onto `destination`, replacing what is there, only when no SHA-1 is expected or
// the body has exactly that digest. Calls that share a temporary file run one after the other.
// Errors as download_to_part; a failure leaves no temporary file and the destination as it was.
Task<Status> download_replacing(HttpClient& http, std::string url, std::filesystem::path destination,
                                std::filesystem::path part, std::optional<std::string> expected_sha1);

struct DownloadItem {
  std::string url;
  std::filesystem::path destination;
  std::optional<std::string> sha1;
  // With a size (and a SHA-1) the item goes through ensure_downloaded, else download_to_part.
  std::optional<std::uint64_t> size;
};

// Progress of a batch: items finished so far and the batch size. Calls never overlap.
using DownloadProgress = std::function<void(std::size_t done, std::size_t total)>;

// Downloads a batch with at most `max_in_flight` transfers at once. After the first failure no
// further item is started; the running ones are awaited and the first failure is returned.
Task<Status> download_many(HttpClient& http, std::vector<DownloadItem> items, std::size_t max_in_flight,
                           DownloadProgress on_progress = {});

}  // namespace quarn
