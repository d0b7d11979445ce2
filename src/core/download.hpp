#pragma once
// Verified downloads. A file is fetched into a temporary file beside its destination while it
// is hashed, and takes the destination's name only when its SHA-1 is the expected one; a
// failed download leaves neither a temporary file nor a changed destination behind.
//
// Every transfer writes a temporary file of its own (a token unique to the transfer before the
// ".part" ending), so two processes fetching one file never write into each other's bytes.
// Calls of one process for the same destination at the same time are run one after the other:
// the later call waits, then finds the file the first one put in place and makes no request.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel_signal.hpp"
#include "core/error.hpp"
#include "core/temporary_names.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

// Puts the file from `url` at `destination`.
// With an expected SHA-1 (40 lower-case hex digits, compared exactly): a present file with that
// digest is kept without any request; otherwise the download must have that digest, or the
// result is HashMismatch naming the destination and nothing changes on disk.
// Without one: a present file is kept as it is; otherwise the download is taken unchecked.
// `size_limit`: a body longer than this (or announced longer) ends the transfer at once with
// Http naming the destination; without one, kMaxFileTransferBytes.
// Errors: Io (directories, the temporary file, the rename), Http (transfer, status 400–599,
// too long), HashMismatch. Nothing is retried.
Task<Status> download_to_part(HttpClient& http, std::string url, std::filesystem::path destination,
                              std::optional<std::string> expected_sha1,
                              std::optional<std::uint64_t> size_limit = std::nullopt);

// As download_to_part, but a present file of exactly `expected_size` bytes is accepted without
// being read, and a body longer than `expected_size` is refused as it arrives.
Task<Status> ensure_downloaded(HttpClient& http, std::string url, std::filesystem::path destination,
                               std::string expected_sha1, std::uint64_t expected_size);

// Fetches `url` every time (a present destination is never reused) into `part`, and renames
// the result onto `destination`, replacing what is there, only when no SHA-1 is expected or
// the body has exactly that digest. The temporary file is `part` with the transfer's token put
// before its ".part" ending. Calls for one destination run one after the other.
// `size_limit` as for download_to_part. Errors as download_to_part; a failure leaves no
// temporary file and the destination as it was.
Task<Status> download_replacing(HttpClient& http, std::string url, std::filesystem::path destination,
                                std::filesystem::path part, std::optional<std::string> expected_sha1,
                                std::optional<std::uint64_t> size_limit = std::nullopt);

struct DownloadItem {
  std::string url;
  std::filesystem::path destination;
  std::optional<std::string> sha1;
  // With a size (and a SHA-1) the item is fetched as by ensure_downloaded, else as by
  // download_to_part.
  std::optional<std::uint64_t> size;
  std::size_t tag = 0;  // handed back when the item is done
  // Without a size: a body longer than this ends the transfer (a present file is still judged
  // by its digest alone).
  std::optional<std::uint64_t> limit = std::nullopt;
  // A SHA-512 (128 lower-case hex digits) the fetched body must have as well, computed as it is
  // written; a present file is still judged by its SHA-1 alone.
  std::optional<std::string> sha512 = std::nullopt;
  // How errors name the file (a limit passed, a digest that differs; when given, a failure on
  // the disk too); empty: the destination.
  std::string name = {};

  std::optional<std::uint64_t> body_limit() const { return size ? size : limit; }
};

// The next item, nothing when the source is exhausted, or the failure that ends the pool.
using DownloadSource = std::function<Result<std::optional<DownloadItem>>()>;
using DownloadFinished = std::function<void(std::size_t tag)>;

// Runs items with at most `limit` transfers at once. Items are pulled from `next` a batch at a
// time; the files already present are recognised in one trip to the blocking pool per batch, and
// each folder is created once per pool. `next` and `finished` are called one at a time, never
// concurrently. After the first failure (of a download or of `next`), or once `stop` is set, no
// further item starts; the running ones are awaited before the pool ends, so nothing of it is
// still writing when it returns. Items start in the order `next` gives them, and of several
// failures the pool returns that of the earliest item (a failure of `next` comes after every
// item it gave before), as a run of one item at a time would; `finished` is still called for
// the items before that one.
// With `cancel`, the pool does not wait for the running transfers: its first failure cancels the
// signal, which ends them at once (they leave no temporary file), and that failure, the first in
// time, is the pool's; `finished` is not called after it. A cancel from elsewhere ends the pool
// the same way, with Other "download cancelled".
Task<Status> run_download_pool(HttpClient& http, std::size_t limit, DownloadSource next, DownloadFinished finished,
                               const std::atomic<bool>* stop = nullptr, CancelSignalPtr cancel = nullptr);

// Progress of a batch: items finished so far and the batch size. Calls never overlap.
using DownloadProgress = std::function<void(std::size_t done, std::size_t total)>;

// A fixed list through run_download_pool.
Task<Status> download_many(HttpClient& http, std::vector<DownloadItem> items, std::size_t max_in_flight,
                           DownloadProgress on_progress = {});

}  // namespace quarn
