#pragma once
// The library downloads of one loader installation: every entry is started at once, results come
// back in the order the downloads finish, and the first failure ends the installation.
//
// One entry: a file already present is kept when it has the expected SHA-1, or when none is
// known; otherwise it is fetched through the verified download (temporary ".part" file beside
// it, digest checked, renamed into place). An entry without a known SHA-1 is checked against
// the "<url>.sha1" file its repository publishes; when the repository has none, the file is taken
// as the (TLS) transfer delivered it and a warning is logged.

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/runtime.hpp"

namespace quarn {

struct LoaderLibraryDownload {
  std::optional<std::string> url;  // absent: nothing to fetch, the entry succeeds at once
  std::filesystem::path path;
  std::optional<std::string> sha1;  // 40 lower-case hex digits, compared as text
  // The declared size: a longer body ends the transfer (without one, the engine's cap does).
  std::optional<std::uint64_t> size;
  std::string entry_name;  // the library key, handed back on success
};

struct LibraryCompletion {
  std::string entry_name;
  std::filesystem::path path;
};

Task<Result<LibraryCompletion>> download_loader_library(std::shared_ptr<HttpClient> http, LoaderLibraryDownload entry);

class LibraryDownloadSet {
 public:
  explicit LibraryDownloadSet(std::shared_ptr<HttpClient> http);
  // Downloads still running go on to their end; their results are dropped. Call `settle` first
  // where nothing may still write once the caller returns.
  ~LibraryDownloadSet();
  LibraryDownloadSet(const LibraryDownloadSet&) = delete;
  LibraryDownloadSet& operator=(const LibraryDownloadSet&) = delete;

  // Adds an entry; it starts with the first wait.
  void push(LoaderLibraryDownload entry);

  // The next finished entry, its error, or nothing once every entry has been handed back.
  Task<std::optional<Result<LibraryCompletion>>> next_completion();

  // Waits until no download of the set runs any more, dropping what they deliver.
  Task<void> settle();

  struct Shared;  // what the running downloads and the waiting caller share

 private:
  std::shared_ptr<HttpClient> http_;
  std::vector<LoaderLibraryDownload> pending_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quarn
