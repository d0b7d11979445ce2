#pragma once
// Maven coordinates ("group:artifact:version[:classifier]") as files below the libraries folder
// and as download addresses.

#include <filesystem>
#include <string>
#include <string_view>
#include <optional>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace quarn {

// group/with/slashes/artifact/version/artifact-version[-classifier].jar; parts after the fourth
// are ignored. Fewer than three parts, or a part that would not stay a plain relative path
// (empty path, "..", a leading separator, a separator inside artifact, version or classifier):
// Other "bad maven coords: <name>".
Result<std::string> maven_relative_path(std::string_view name);

// (relative path, download URL): the base (or `default_base` when the library names none; an
// empty base is kept) without its trailing "/", one "/", the relative path.
Result<std::pair<std::string, std::string>> maven_library_url(std::string_view name,
                                                              const std::optional<std::string>& base,
                                                              std::string_view default_base);

// The fields of a coordinate between its ":" ("a::b" → "a", "", "b"; "" → one empty field). The
// views point into `coords`.
std::vector<std::string_view> split_colons(std::string_view coords);

// Not empty, no leading "/" or "\", no ":" or NUL, no ".." segment.
bool is_plain_relative(std::string_view relative);

// <libraries>/<relative>, refused with Other "unsafe path: <relative>" unless it stays inside
// the libraries folder.
Result<std::filesystem::path> library_file(const std::filesystem::path& libraries, std::string_view relative);

}  // namespace quarn
