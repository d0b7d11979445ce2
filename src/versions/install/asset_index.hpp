#pragma once
// The asset index of a version: object name → the object's hash and size.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace quarn {

struct AssetObject {
  std::string hash;
  std::uint64_t size = 0;

  bool operator==(const AssetObject&) const = default;
};

// The entries of `objects`, sorted by name (byte order). The values stay unread until an entry
// is taken, so a bad entry fails the install only when it is reached.
struct AssetIndex {
  Json document;
  RepeatedKeys repeated;                                          // of `document`
  std::vector<std::pair<std::string_view, const Json*>> objects;  // point into `document`
};

// Json error when the text is not an object with an `objects` object.
Result<AssetIndex> parse_asset_index(std::string_view text);

// One value of the index's `objects`: an object {"hash": …, "size": …}. Json error otherwise.
Result<AssetObject> read_asset_object(const AssetIndex& index, const Json& value);

}  // namespace quarn
