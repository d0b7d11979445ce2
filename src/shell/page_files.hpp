#pragma once
// Serving the embedded page files: which file a request path names, with which content type,
// and its inflated bytes. Nothing here touches the disk, so a request can never reach a file
// outside the table whatever its path says.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "shell/embedded_files.hpp"

namespace quarn::shell {

class PageFiles {
 public:
  explicit PageFiles(std::span<const EmbeddedFile> files) : files_(files) {}

  // The file that a request path (the path of an app URL, possibly with query or fragment)
  // names. "/" is the start page. Paths that try to leave the root ("..", "." segments, a
  // backslash, an encoded slash, NUL) or are not absolute name nothing.
  const EmbeddedFile* find(std::string_view request_path) const;

  std::span<const EmbeddedFile> files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

// The content type that a file's extension names ("text/html; charset=utf-8" for .html, ...).
std::string_view content_type_for(std::string_view path);

// The file's bytes as served.
Result<std::string> inflate_page_file(const EmbeddedFile& file);

// The decoded path of a request, or nothing when it is not a clean absolute path.
std::optional<std::string> normalize_request_path(std::string_view request_path);

}  // namespace quarn::shell
