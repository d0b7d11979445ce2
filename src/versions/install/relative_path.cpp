#include "versions/install/relative_path.hpp"

#include <string>
#include <vector>

namespace quarn {

namespace {

// The parts of a path written with either separator; nothing when a part cannot be trusted.
std::optional<std::vector<std::string_view>> split_parts(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.front() == '\\') return std::nullopt;
  if (text.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  while (true) {
    auto sep = text.find_first_of("/\\");
    std::string_view part = text.substr(0, sep);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (sep == std::string_view::npos) break;
    text = text.substr(sep + 1);
  }
  return parts;
}

}  // namespace

bool link_target_stays_inside(std::string_view link_key, std::string_view target) {
  auto key = split_parts(link_key);
  auto tgt = split_parts(target);
  if (!key || key->empty() || !tgt || tgt->empty()) return false;
  // Resolve lexically from the link's own folder; any step above the base refuses the link.
  // The system takes a ".." after following the name before it, which may be a link, so ".."
  // is only judged where it leads the target.
  std::vector<std::string_view> where(key->begin(), key->end() - 1);
  bool descended = false;
  for (auto part : *tgt) {
    if (part == "..") {
      if (where.empty() || descended) return false;
      where.pop_back();
    } else {
      where.push_back(part);
      descended = true;
    }
  }
  return !where.empty();
}

}  // namespace quarn
