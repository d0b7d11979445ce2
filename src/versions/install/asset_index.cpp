#include "versions/install/asset_index.hpp"

#include <algorithm>

#include "versions/document.hpp"

namespace quarn {

Result<AssetIndex> parse_asset_index(std::string_view text) {
  // A published document: a repeated object name keeps its later entry.
  auto doc = versions_detail::parse_published_json(text);
  if (!doc) return fail(AppError::json(doc.error()));
  AssetIndex index;
  index.document = std::move(doc->value);
  index.repeated = std::move(doc->repeated);
  if (!index.document.is_object()) return fail(AppError::json(invalid_type(index.document, "struct AssetIndex")));
  if (auto once = versions_detail::check_repeats(index.repeated, index.document, {"objects"}); !once)
    return fail(AppError::json(once.error()));
  auto it = index.document.find("objects");
  if (it == index.document.end()) return fail(AppError::json("missing field `objects`"));
  if (!it->is_object()) return fail(AppError::json(invalid_type(*it, "a map")));
  index.objects.reserve(it->size());
  for (auto o = it->begin(); o != it->end(); ++o) index.objects.emplace_back(o.key(), &o.value());
  std::sort(index.objects.begin(), index.objects.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return index;
}

Result<AssetObject> read_asset_object(const AssetIndex& index, const Json& value) {
  AssetObject obj;
  if (auto once = versions_detail::check_repeats(index.repeated, value, {"hash", "size"}); !once)
    return fail(AppError::json(once.error()));
  RecordReader r(value, "AssetObject");
  r.required("hash", obj.hash, as_string()).required("size", obj.size, as_u64());
  if (auto done = r.finish(); !done) return fail(AppError::json(done.error()));
  return obj;
}

}  // namespace quarn
