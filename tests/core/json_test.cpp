#include <gtest/gtest.h>

#include "core/json.hpp"

using namespace quarn;

TEST(StrictJson, RefusesWhatALenientParserWouldAccept) {
  const char* refused[] = {
      "{\"a\":1,\"a\":2}",            // duplicate key
      "{\"o\":{\"k\":1,\"k\":1}}",    // duplicate key in a nested object
      "\xEF\xBB\xBF{}",               // byte-order mark
      "{} x",                         // trailing text
      "{\"s\":\"\xC3\x28\"}",         // invalid UTF-8
      "",                             // nothing
  };
  for (const char* text : refused) EXPECT_FALSE(parse_json(text)) << text;
  EXPECT_TRUE(parse_json("\xEF\xBB\xBF{}", {.allow_bom = true}));
  EXPECT_EQ(parse_json(std::string(100000, '[') + std::string(100000, ']')).error(), "recursion limit exceeded");
  EXPECT_TRUE(parse_json(std::string(200, '[') + std::string(200, ']')));
  EXPECT_TRUE(parse_json(" {\"a\":[1,{\"a\":2}]}\r\n\t "));
}

TEST(StrictJson, KeepsDocumentOrder) {
  auto doc = parse_json(R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(to_compact(*doc), R"({"z":1,"a":2,"m":{"y":1,"b":2}})");
}

TEST(StrictJson, U32AcceptsOnlyExactIntegersInRange) {
  struct Case {
    const char* text;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"0", true, ""},
      {"4294967295", true, ""},
      {"4294967296", false, "invalid value: integer `4294967296`, expected u32"},
      {"-1", false, "invalid value: integer `-1`, expected u32"},
      {"2048.0", false, "invalid type: floating point `2048.0`, expected u32"},
      {"2048.5", false, "invalid type: floating point `2048.5`, expected u32"},
      {"1e3", false, "invalid type: floating point `1000.0`, expected u32"},
      {"\"5\"", false, "invalid type: string \"5\", expected u32"},
      {"null", false, "invalid type: null, expected u32"},
      {"true", false, "invalid type: boolean `true`, expected u32"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    ASSERT_TRUE(v) << c.text;
    auto r = json_u32(*v);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(RecordReader, ReportsInDocumentOrderThenMissingInDeclarationOrder) {
  struct R {
    std::string a;
    std::uint32_t b = 0;
    std::optional<std::string> c;
    bool d = true;
  };
  auto read = [](const char* text) -> JsonResult<R> {
    R r;
    auto doc = parse_json(text);
    if (!doc) return std::unexpected(doc.error());
    RecordReader rr(*doc, "R");
    rr.required("a", r.a, as_string())
        .required("b", r.b, as_u32())
        .optional("c", r.c, as_string())
        .defaulted("d", r.d, as_bool(), false);
    if (auto ok = rr.finish(); !ok) return std::unexpected(ok.error());
    return r;
  };
  EXPECT_EQ(read("{}").error(), "missing field `a`");
  EXPECT_EQ(read(R"({"a":"x"})").error(), "missing field `b`");
  EXPECT_EQ(read(R"({"b":-1})").error(), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read(R"({"a":"x","b":1,"d":null})").error(), "invalid type: null, expected a boolean");
  EXPECT_EQ(read("[]").error(), "invalid type: sequence, expected struct R");
  auto ok = read(R"({"zz":[1,{"q":null}],"b":7,"a":"x","c":null})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->a, "x");
  EXPECT_EQ(ok->b, 7u);
  EXPECT_FALSE(ok->c);
  EXPECT_FALSE(ok->d);  // missing → its default
}

TEST(JsonWriters, PrettyUsesTwoSpacesAndNoFinalNewline) {
  auto doc = parse_json(R"({"instances":[],"o":{"k":"a\"b\\c\nd","n":null}})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(to_pretty(*doc), "{\n  \"instances\": [],\n  \"o\": {\n    \"k\": \"a\\\"b\\\\c\\nd\",\n    \"n\": null\n  }\n}");
  EXPECT_EQ(to_compact(Json("Grüße ✓")), "\"Grüße ✓\"");
}
