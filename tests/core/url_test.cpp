#include <gtest/gtest.h>

#include "core/url.hpp"

namespace quarn {
namespace {

// A URL is read as libcurl will connect, whether the plain shape is read directly or the text
// goes to libcurl: both readings must agree, so the table mixes the two.
TEST(SplitUrl, ReadsUrlsAsTheTransferConnects) {
  struct Case {
    const char* url;
    const char* scheme;  // null: refused
    const char* host;
    int port;
    const char* tail;
  };
  const Case cases[] = {
      {"https://resources.download.minecraft.net/ab/ab12", "https", "resources.download.minecraft.net", 443,
       "/ab/ab12"},
      {"http://loader.example/a-b_c~d.e/F.jar", "http", "loader.example", 80, "/a-b_c~d.e/F.jar"},
      // Numeric hosts are written out as libcurl connects to them.
      {"http://127.1/a", "http", "127.0.0.1", 80, "/a"},
      {"https://0x7f.0.0.1/a", "https", "127.0.0.1", 443, "/a"},
      {"HTTPS://Piston-Meta.Mojang.COM/v1/x.json", "https", "piston-meta.mojang.com", 443, "/v1/x.json"},
      {"https://host.example/a/./b/../c", "https", "host.example", 443, "/a/c"},
      {"https://host.example:443/a?q=1#f", "https", "host.example", 443, "/a?q=1#f"},
      {"https://host.example:8443/%41", "https", "host.example", 8443, "/%41"},
      {"https://host.example", "https", "host.example", 443, "/"},
      {"http://[::1]:8080/x", "http", "::1", 8080, "/x"},
      {"https://user@host.example/a", nullptr, nullptr, 0, nullptr},
      {"https://host.example/a b", nullptr, nullptr, 0, nullptr},
      {"not a url", nullptr, nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    auto got = split_url(c.url);
    if (!c.scheme) {
      EXPECT_FALSE(got) << c.url;
      continue;
    }
    ASSERT_TRUE(got) << c.url;
    EXPECT_EQ(got->origin, (UrlOrigin{c.scheme, c.host, c.port})) << c.url;
    EXPECT_EQ(got->tail, c.tail) << c.url;
    EXPECT_EQ(url_origin(c.url), got->origin) << c.url;
  }
}

// Paths refuse a broken escape; form values keep it and read "+" as a blank.
TEST(PercentDecode, StrictPathsAndLenientFormValues) {
  struct Case {
    std::string text;
    std::optional<std::string> strict, form;
  };
  const Case cases[] = {
      {"/a%20b/%C3%BC", "/a b/\xC3\xBC", "/a b/\xC3\xBC"},
      {"a+b%2Bc", "a+b+c", "a b+c"},
      {"%4a%4A", "JJ", "JJ"},
      {"100%", std::nullopt, "100%"},
      {"%4", std::nullopt, "%4"},
      {"%zz1", std::nullopt, "%zz1"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.text, PercentDecoding::Strict), c.strict) << c.text;
    EXPECT_EQ(percent_decode(c.text, PercentDecoding::Form), c.form) << c.text;
  }
}

}  // namespace
}  // namespace quarn
