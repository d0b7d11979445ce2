#pragma once
// Runs the downloads of one install stage several at a time. Jobs are pulled one by one as
// slots free up, so a source can read its entries lazily; the first failure ends the stage.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

struct PoolJob {
  std::string url;
  std::filesystem::path destination;
  std::string sha1;
  std::uint64_t size = 0;
  std::size_t tag = 0;  // handed back to `finished`
};

// The next job, nothing when the source is exhausted, or the failure that ends the stage.
using PoolSource = std::function<Result<std::optional<PoolJob>>()>;
using PoolFinished = std::function<void(std::size_t tag)>;

// Runs jobs through ensure_downloaded with at most `limit` at once. `next` and `finished` are
// called one at a time, never concurrently. After the first failure (of a download or of
// `next`) no further job starts; the running ones are awaited before that failure is returned,
// so nothing of the stage is still writing when it ends.
Task<Status> run_download_pool(HttpClient& http, std::size_t limit, PoolSource next, PoolFinished finished);

}  // namespace quarn
