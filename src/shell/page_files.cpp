#include "shell/page_files.hpp"

#include <array>
#include <utility>

#include <zlib.h>

#include "core/text_case.hpp"
#include "core/url.hpp"

namespace quarn::shell {

std::optional<std::string> normalize_request_path(std::string_view request_path) {
  auto end = request_path.find_first_of("?#");
  auto raw = request_path.substr(0, end);
  if (raw.empty() || raw.front() != '/') return std::nullopt;

  // An encoded separator would let one segment act as two.
  if (ascii_lower(raw).find("%2f") != std::string::npos) return std::nullopt;
  auto path = percent_decode(raw, PercentDecoding::Strict);
  if (!path) return std::nullopt;
  std::string decoded = std::move(*path);
  for (char c : decoded)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;

  // Every segment between the slashes must be an ordinary name; only the last may be empty
  // (a folder's own path, which names no file).
  std::size_t pos = 1;
  while (pos <= decoded.size()) {
    auto next = decoded.find('/', pos);
    auto segment = std::string_view(decoded).substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    bool last = next == std::string::npos;
    if (segment == "." || segment == "..") return std::nullopt;
    if (segment.empty() && !last) return std::nullopt;
    if (last) break;
    pos = next + 1;
  }
  if (decoded == "/") decoded = "/index.html";
  return decoded;
}

const EmbeddedFile* PageFiles::find(std::string_view request_path) const {
  auto path = normalize_request_path(request_path);
  if (!path) return nullptr;
  for (const auto& f : files_)
    if (f.path == *path) return &f;
  return nullptr;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto ext = name.substr(dot);
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

Result<std::string> inflate_page_file(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  z_stream zs{};
  // 16 + MAX_WBITS: a gzip wrapper, as the build step writes it.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return fail(AppError::other("zlib init failed"));
  zs.next_in = const_cast<Bytef*>(file.stored.data());
  zs.avail_in = static_cast<uInt>(file.stored.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  auto produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != file.size)
    return fail(AppError::other("embedded page file " + std::string(file.path) + " is damaged"));
  return out;
}

}  // namespace quarn::shell
