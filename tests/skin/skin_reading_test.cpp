// Reading the session profile's skin, the profile id that goes into the lookup's path, and the
// upload form.

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/base64.hpp"
#include "handlers/skin.hpp"

namespace quarn {
namespace {

std::string profile_with(const std::string& textures_json, const char* name = "textures") {
  Json p = {{"id", "0123456789abcdef0123456789abcdef"},
            {"name", "Steve"},
            {"properties", Json::array({{{"name", name}, {"value", encode_base64(textures_json)}}})}};
  return p.dump();
}

TEST(SkinReading, VariantAndUrlFromTheTexturesProperty) {
  struct Case {
    const char* payload;
    std::optional<std::string> variant;
  };
  const Case cases[] = {
      {R"({"textures":{"SKIN":{"url":"http://textures.example/abc","metadata":{"model":"slim"}}}})", "slim"},
      {R"({"textures":{"SKIN":{"url":"http://textures.example/abc","metadata":{"model":"SLIM"}}}})", "classic"},
      {R"({"textures":{"SKIN":{"url":"http://textures.example/abc","metadata":{}}}})", "classic"},
      {R"({"textures":{"SKIN":{"url":"http://textures.example/abc","metadata":null}}})", "classic"},
      {R"({"textures":{"SKIN":{"url":"http://textures.example/abc"}}})", "classic"},
      {R"({"timestamp":1,"textures":{"CAPE":{"url":"x"}}})", std::nullopt},
      {R"({"textures":{"SKIN":null}})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto skin = skin_from_session_profile(profile_with(c.payload));
    ASSERT_TRUE(skin) << c.payload << ": " << display_app_error(skin.error());
    if (!c.variant) {
      EXPECT_FALSE(skin->has_value()) << c.payload;
      continue;
    }
    ASSERT_TRUE(skin->has_value()) << c.payload;
    EXPECT_EQ((*skin)->variant, *c.variant) << c.payload;
    // Handed back unchanged, plain http included.
    EXPECT_EQ((*skin)->url, "http://textures.example/abc");
  }
  EXPECT_EQ(to_reply_json(SkinInfo{"u", "slim"}).dump(), R"({"url":"u","variant":"slim"})");
}

TEST(SkinReading, PropertiesAreMatchedByExactNameFirstOneCounts) {
  EXPECT_FALSE(
      skin_from_session_profile(profile_with(R"({"textures":{"SKIN":{"url":"x"}}})", "Textures"))->has_value());
  EXPECT_FALSE(skin_from_session_profile(R"({"properties":[]})")->has_value());
  Json two = {
      {"properties",
       Json::array({{{"name", "textures"}, {"value", encode_base64(R"({"textures":{"SKIN":{"url":"first"}}})")}},
                    {{"name", "textures"}, {"value", encode_base64(R"({"textures":{"SKIN":{"url":"second"}}})")}}})}};
  EXPECT_EQ((*skin_from_session_profile(two.dump()))->url, "first");
}

TEST(SkinReading, Failures) {
  auto text = [](std::string_view body) {
    auto r = skin_from_session_profile(body);
    return r ? std::string("ok") : display_app_error(r.error());
  };
  EXPECT_EQ(text(""), "http: error decoding response body");
  EXPECT_EQ(text("<html>"), "http: error decoding response body");
  EXPECT_EQ(text(R"({"id":"x"})"), "http: error decoding response body");
  EXPECT_EQ(text(R"({"properties":[{"name":"textures"}]})"), "http: error decoding response body");

  std::string value = encode_base64(R"({"textures":{"SKIN":null}})");
  ASSERT_EQ(value.back(), '=');
  while (value.back() == '=') value.pop_back();
  Json unpadded = {{"properties", Json::array({{{"name", "textures"}, {"value", value}}})}};
  EXPECT_EQ(text(unpadded.dump()), "textures base64: Invalid padding");
  EXPECT_EQ(text(profile_with(R"({"timestamp":1})")).rfind("json: ", 0), 0u)
      << text(profile_with(R"({"timestamp":1})"));
  EXPECT_EQ(text(profile_with("not json")).rfind("json: ", 0), 0u);
}

TEST(SkinReading, ProfileIdMustBe32HexDigits) {
  EXPECT_EQ(profile_path_id("01234567-89ab-cdef-0123-456789abcdef").value(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(profile_path_id("0123456789ABCDEF0123456789abcdef").value(), "0123456789ABCDEF0123456789abcdef");
  for (const char* bad :
       {"", "../../etc/passwd", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
        "0123456789abcdef0123456789abcdeg", "0123456789abcdef/123456789abcdef", "0123456789abcdef?123456789abcdef"}) {
    auto id = profile_path_id(bad);
    ASSERT_FALSE(id) << bad;
    EXPECT_EQ(display_app_error(id.error()), std::string("invalid player uuid: ") + bad);
  }
}

TEST(SkinReading, UploadFormHasTheVariantThenTheFile) {
  std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
  EXPECT_EQ(skin_upload_form("b0und", "slim", png),
            std::string("--b0und\r\n"
                        "Content-Disposition: form-data; name=\"variant\"\r\n\r\n"
                        "slim\r\n"
                        "--b0und\r\n"
                        "Content-Disposition: form-data; name=\"file\"; filename=\"skin.png\"\r\n"
                        "Content-Type: image/png\r\n\r\n") +
                png + "\r\n--b0und--\r\n");
}

}  // namespace
}  // namespace quarn
