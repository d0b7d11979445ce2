#pragma once
// Whether a newer launcher is published, and where.

#include <optional>
#include <string>

namespace quarn {

struct UpdateInfo {
  std::string current_version;
  std::string latest_version;
  std::string download_url;
  std::optional<std::string> notes;
  bool update_available = false;
};

}  // namespace quarn
