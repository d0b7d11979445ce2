#include <gtest/gtest.h>

#include "versions/install/asset_index.hpp"

using namespace quarn;

TEST(AssetIndex, EntriesSortedByNameAndReadWhenTaken) {
  auto idx = parse_asset_index(R"({"map_to_resources": false, "objects": {
      "minecraft/sounds/b.ogg": {"hash": "bb00", "size": 2},
      "icons/icon_16x16.png": {"hash": "aa00", "size": 1, "extra": [1]},
      "minecraft/lang/x.json": ["cc00", 3],
      "Zebra": "not an object",
      "minecraft/sounds/b.ogg": {"hash": "bb01", "size": 2}}})");
  ASSERT_TRUE(idx) << display_app_error(idx.error());
  std::vector<std::string_view> names;
  for (const auto& [name, value] : idx->objects) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"Zebra", "icons/icon_16x16.png", "minecraft/lang/x.json",
                                                  "minecraft/sounds/b.ogg"}));
  EXPECT_EQ(read_asset_object(*idx, *idx->objects[1].second), (AssetObject{"aa00", 1}));
  // An entry is an object; a pair in an array is not one.
  EXPECT_FALSE(read_asset_object(*idx, *idx->objects[2].second));
  // A name given twice keeps its later entry.
  EXPECT_EQ(read_asset_object(*idx, *idx->objects[3].second), (AssetObject{"bb01", 2}));
  auto bad = read_asset_object(*idx, *idx->objects[0].second);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Json);
}

TEST(AssetIndex, Refusals) {
  for (const char* text : {"", "[]", "{}", R"({"objects": []})", R"({"objects": {}} x)"}) {
    auto r = parse_asset_index(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().kind, ErrorKind::Json) << text;
  }
  EXPECT_EQ(display_app_error(parse_asset_index("{}").error()), "json: missing field `objects`");
  EXPECT_EQ(display_app_error(parse_asset_index(R"({"objects": {}, "objects": {}})").error()),
            "json: duplicate field `objects`");
  auto empty = parse_asset_index(R"({"objects": {}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->objects.empty());

  for (const char* value : {R"({"hash": "a"})", R"({"size": 1})", R"({"hash": 1, "size": 1})",
                            R"({"hash": "a", "size": -1})", R"({"hash": "a", "size": 1.5})",
                            R"({"hash": "a", "hash": "b", "size": 1})", R"(["a"])", R"(["a", 1, 2])", "null"}) {
    auto doc = parse_asset_index(std::string(R"({"objects": {"x": )") + value + "}}");
    ASSERT_TRUE(doc) << value;
    auto r = read_asset_object(*doc, *doc->objects[0].second);
    EXPECT_FALSE(r) << value;
    if (!r) {
      EXPECT_EQ(r.error().kind, ErrorKind::Json) << value;
    }
  }
}
