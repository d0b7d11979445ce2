#pragma once
// The files built into the executable: the page files (gzip-compressed) and the window icons
// (PNG images). The tables are generated at build time from the page's build output.

#include <cstddef>
#include <span>
#include <string_view>

namespace quarn::shell {

struct EmbeddedFile {
  std::string_view path;                  // as served, e.g. "/assets/index-abc.js"
  std::span<const unsigned char> stored;  // gzip data
  std::size_t size;                       // bytes once inflated
};

struct EmbeddedIcon {
  int pixels;  // width and height
  std::span<const unsigned char> png;
};

std::span<const EmbeddedFile> embedded_page_files();
// Smallest first.
std::span<const EmbeddedIcon> embedded_window_icons();

}  // namespace quarn::shell
